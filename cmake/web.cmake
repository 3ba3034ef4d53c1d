# The browser build's own parts: how the game links into a page, and which tests run under node.

# The game: WebGL2 only, the content preloaded at /content, saves on IndexedDB, SDL's audio glue.
target_link_options(vezu PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sFORCE_FILESYSTEM=1 -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
    # SDL's audio glue needs these two; a response file keeps make from mangling their '$'.
    "@${CMAKE_SOURCE_DIR}/web/link.rsp"
    "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','addRunDependency','removeRunDependency']"
    --pre-js ${CMAKE_SOURCE_DIR}/web/pre.js)
set_target_properties(vezu PROPERTIES SUFFIX .js LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/pre.js)
# The page around it; a rebuild of the page alone needs no link.
add_custom_command(TARGET vezu POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_BINARY_DIR}/index.html)

# Tests that need a display, OpenGL or a second process stay with the desktop build.
set(VEZU_WEB_TESTS_OUT
    "tests/app/(Autoplay|LevelRun|OutsideFiles|Runner|Window|WindowTools)Test.cpp|tests/platform/render/RendererTest.cpp|tests/tools/BenchTableTest.cpp")

function(vezu_web_tests target)
    # The repository is reached under node through its own path, and the content also at /content
    # where the browser build keeps it.
    target_link_options(${target} PRIVATE -lnodefs.js -sFORCE_FILESYSTEM=1
        --pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js)
    target_compile_definitions(${target} PRIVATE VEZU_WEB_NODE=1)
    # Left out, each for what emscripten's runtime under node does not have: a second process (the
    # kill, the --schema command line, the child that writes into /dev/full, the nav cache's runs), a
    # FIFO, a device or a link out of the folder (among the schema writer's, the font finder's, the
    # file readers', the options file's, the string tables' and the nav cache's odd files), a current
    # folder that can be deleted, file permissions that keep the owner out (the unreadable script, the store's folder
    # that refuses a rename), an SDL audio device and game controllers without a browser, and the
    # repository's content folder as the default (the browser build's is /content).
    set(out SettingsStoreTest.AWriteSurvivesTheProcessBeingKilledRightAfter
        SettingsStoreTest.WhenTheFileCannotBeMovedAsideTheStoreLivesInMemory
        ScriptFile.UnreadableOrNotJsonNamesTheFile AudioDeviceTest.*
        WindowInput.AControllersStickWalksItsButtonTapsAndUnpluggingItLetsGo
        WindowInput.ARumbleShakesEveryConnectedController
        OptionsFileTest.WhatIsNotAPlainFileIsRefusedAndNeverWritten
        ContentRoot.EnvironmentOverridesTheRepositoryFolder
        SchemaExport.RefusesLinksAndOddFiles SchemaExport.CommandLineWritesEveryKind
        FontPath.TheContentsSettingComesFirstAndABadOneIsNamedInOneLine
        ContentTest.EveryFileReadMustBeARegularFileInsideTheFolder
        FilesTest.AContentFileMustBeARegularFileInsideItsFolder FilesTest.ADeviceIsNeverReadAsAFile
        FilesTest.AnOutputIsOnlyEverARegularFile FilesTest.AWriteThatDoesNotReachTheDiskIsAFailure
        FilesTest.TheCurrentFolderIsSaidToBeGoneRatherThanThrown
        StringsTest.BadTablesAndUnknownKeysAreContentErrorsNamingFileObjectAndField
        NavCache.ADamagedOrStrangeFileIsBuiltAfreshWithOneLine
        NavCache.AFolderThatIsALinkOrCannotBeMadeOnlyCostsABuild
        NavCache.TheTraceIsTheSameFromTheCacheAndFromABuild NavCache.AHeadlessRunUsesNoCacheUnlessAskedFor)
    list(JOIN out ":" out)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
        TEST_FILTER "-${out}"
        PROPERTIES TIMEOUT 600 ENVIRONMENT "VEZU_SOURCE_DIR=${CMAKE_SOURCE_DIR};SDL_AUDIODRIVER=dummy")
endfunction()

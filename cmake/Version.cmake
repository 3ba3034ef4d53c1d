# Run at every build (cmake -P): writes the version source with the project's version and, in a git
# checkout, the commit, so that `vezu --version` never asks git at run time. The file is rewritten
# only when its text changes, so an unchanged commit relinks nothing.
#   -DSOURCE_DIR=... -DOUT=.../Version.cpp -DVERSION=x.y.z
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        set(commit "")
    endif()
    if(commit)
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff-index --quiet HEAD --
                        RESULT_VARIABLE dirty ERROR_QUIET)
        if(NOT dirty EQUAL 0)
            string(APPEND commit "-modified")
        endif()
    endif()
endif()
set(text "// Written by cmake/Version.cmake at build time.\n#include \"app/Version.hpp\"\n\nnamespace vezu::app {\n\nconst char* const kVersion = \"${VERSION}\";\nconst char* const kCommit = \"${commit}\";\n\n}  // namespace vezu::app\n")
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
endif()

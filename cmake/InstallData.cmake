# Run at install time (cmake -P): the files the game makes of itself for an installed copy.
#   -DVEZU=path/to/vezu -DOUT=folder -DID=app id
# Icons: the content's "icon" scene rendered by the game on SDL's offscreen driver (no display
# needed), at 256 pixels and scaled down to 128 and 64. The man page: help2man over --help.
# The GL driver's own allocations outlive the context: a sanitizer build must not fail on them.
file(MAKE_DIRECTORY "${OUT}")
foreach(size 256 128 64)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
                "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:detect_leaks=0"
                "${VEZU}" --store :memory: --quiet --scene icon --width 256 --height 256 --frames 2
                --screenshot "${OUT}/${ID}-${size}.png" --screenshot-width ${size}
        OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/${ID}-${size}.png")
        message(FATAL_ERROR "the ${size}-pixel icon could not be rendered (vezu exited ${rc})")
    endif()
endforeach()
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
    message(FATAL_ERROR "help2man is missing: run scripts/install-deps.sh")
endif()
execute_process(
    COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --section 6
            --name "a 3D action brawler for touch screens" --output "${OUT}/vezu.6" "${VEZU}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "help2man could not write the man page (exit ${rc})")
endif()

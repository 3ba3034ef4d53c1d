# Writes the AppStream metainfo (cmake -P, or include()d at configure time):
#   -DIN=packaging/vezu.metainfo.xml.in -DOUT=... -DID=... -DVERSION=... -DDATE=YYYY-MM-DD
#   -DSCREENSHOTS_URL=https://.../   where docs/screenshots/ is published; empty leaves the
#                                    screenshots out (AppStream takes only web addresses for them)
set(SCREENSHOTS "")
if(SCREENSHOTS_URL)
    if(NOT SCREENSHOTS_URL MATCHES "^https?://[^/ ]+")
        message(FATAL_ERROR "VEZU_SCREENSHOTS_URL ${SCREENSHOTS_URL}: expected an http:// or https:// address")
    endif()
    if(NOT SCREENSHOTS_URL MATCHES "/$")
        string(APPEND SCREENSHOTS_URL "/")
    endif()
    # The README's pictures of play, first the one shown by default.
    set(shots "title|The title screen" "wave-fight|A wave fight in the yard" "boss-fight|The boss fight on the tower")
    set(SCREENSHOTS "  <screenshots>\n")
    set(kind " type=\"default\"")
    foreach(shot ${shots})
        string(REPLACE "|" ";" parts "${shot}")
        list(GET parts 0 file)
        list(GET parts 1 caption)
        string(APPEND SCREENSHOTS "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
               "      <image>${SCREENSHOTS_URL}${file}.png</image>\n    </screenshot>\n")
        set(kind "")
    endforeach()
    string(APPEND SCREENSHOTS "  </screenshots>\n")
endif()
configure_file("${IN}" "${OUT}" @ONLY)

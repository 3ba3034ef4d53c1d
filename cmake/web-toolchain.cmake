# The browser build: emscripten with the sysroot scripts/build-web-deps.sh builds, so the desktop's
# find_package names resolve to the WebAssembly libraries. Tests run under node.
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/web-toolchain.cmake -DVEZU_WEB_SYSROOT=...
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(NOT VEZU_WEB_SYSROOT)
    set(VEZU_WEB_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build-web/sysroot)
endif()
get_filename_component(VEZU_WEB_SYSROOT ${VEZU_WEB_SYSROOT} ABSOLUTE)
set(VEZU_WEB_SYSROOT ${VEZU_WEB_SYSROOT} CACHE PATH "The wasm libraries' prefix")
list(PREPEND CMAKE_FIND_ROOT_PATH ${VEZU_WEB_SYSROOT})
list(APPEND CMAKE_PREFIX_PATH ${VEZU_WEB_SYSROOT})
# pkg-config looks in the sysroot only, never at the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${VEZU_WEB_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_EXECUTABLE /usr/bin/pkg-config CACHE FILEPATH "")

# JS exceptions: the game throws and catches, and every library was built the same way.
set(CMAKE_C_FLAGS_INIT "-fexceptions")
set(CMAKE_CXX_FLAGS_INIT "-fexceptions -isystem ${CMAKE_CURRENT_LIST_DIR}/../web/compat")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions -sALLOW_MEMORY_GROWTH")

# emcmake's own emulator line passes a flag node 20 refuses; node's fetch is taken for a browser's.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/node;--no-experimental-fetch;--stack-size=4000 CACHE STRING "" FORCE)

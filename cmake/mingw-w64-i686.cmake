# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KEST_MINGW_TARGET i686-w64-mingw32)
# The posix thread model: in GCC 12 only it has std::mutex and
# std::condition_variable, which GoogleTest needs on Windows. Its winpthreads
# is linked in statically below like the rest of the runtime.
set(CMAKE_C_COMPILER ${KEST_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEST_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${KEST_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KEST_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime goes into each .exe, so a program needs nothing
# on the machine beyond the system's DLLs. Not into a program on the gtkmm
# DLLs (target property KEST_SHARED_RUNTIME): it shares their libstdc++ and
# unwinder DLLs, for C++ objects and exceptions pass between them.
add_link_options(
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KEST_SHARED_RUNTIME>>>:-static;-static-libgcc;-static-libstdc++>")

# gtkmm 2.4 for Windows, from the prefix that scripts/build-windows-toolkit.sh
# builds (it prints the prefix): its pkg-config files, import libraries and
# DLLs. Without it the Windows build leaves out what needs gtkmm.
set(KEST_WINDOWS_TOOLKIT "" CACHE PATH
    "Prefix of gtkmm 2.4 built for Windows by scripts/build-windows-toolkit.sh")
if(NOT KEST_WINDOWS_TOOLKIT)
  return()
endif()
if(NOT EXISTS ${KEST_WINDOWS_TOOLKIT}/.complete)
  message(FATAL_ERROR "KEST_WINDOWS_TOOLKIT=${KEST_WINDOWS_TOOLKIT} is not a complete toolkit "
                      "prefix: run scripts/build-windows-toolkit.sh")
endif()
# What CMake keeps in its cache from the toolkit prefix `old` (pkg-config's
# results, the libraries found with them) is forgotten, to be looked up again.
function(kest_forget_toolkit_results old)
  get_cmake_property(cached CACHE_VARIABLES)
  foreach(variable IN LISTS cached)
    string(FIND "$CACHE{${variable}}" "${old}/" at)
    if(at EQUAL 0 OR (variable MATCHES "^(.+)_PREFIX$" AND "$CACHE{${variable}}" STREQUAL old))
      if(variable MATCHES "^(.+)_PREFIX$")
        unset(${CMAKE_MATCH_1}_FOUND CACHE)  # pkg_check_modules looks again
      endif()
      unset(${variable} CACHE)
    endif()
  endforeach()
endfunction()

if(DEFINED CACHE{KEST_WINDOWS_TOOLKIT_USED}
   AND NOT KEST_WINDOWS_TOOLKIT_USED STREQUAL KEST_WINDOWS_TOOLKIT)
  kest_forget_toolkit_results(${KEST_WINDOWS_TOOLKIT_USED})
endif()
set(KEST_WINDOWS_TOOLKIT_USED ${KEST_WINDOWS_TOOLKIT} CACHE INTERNAL
    "The toolkit prefix whose results the cache holds")

# Only the toolkit's pkg-config files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR}
    "${KEST_WINDOWS_TOOLKIT}/lib/pkgconfig:${KEST_WINDOWS_TOOLKIT}/share/pkgconfig")
list(APPEND CMAKE_FIND_ROOT_PATH ${KEST_WINDOWS_TOOLKIT})

# A window program: GUI subsystem (no console of its own), on the toolkit's
# DLLs and the C++ runtime DLLs they use.
function(kest_windows_gtkmm_program target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON KEST_SHARED_RUNTIME ON)
endfunction()

# At install, the DLLs that `target` loads, directly or through one another,
# from the toolkit's bin/, stripped, beside the program.
function(kest_install_windows_dlls target)
  install(CODE "
    set(KEST_PROGRAM \"$<TARGET_FILE:${target}>\")
    set(KEST_DLL_FOLDER \"${KEST_WINDOWS_TOOLKIT}/bin\")
    set(KEST_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    set(KEST_OBJDUMP \"${CMAKE_OBJDUMP}\")
    set(KEST_STRIP \"${CMAKE_STRIP}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install-windows-dlls.cmake\")")
endfunction()

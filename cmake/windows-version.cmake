# A version resource for a program of ours: what Explorer's Details show, what
# inventory tools read and what Windows Installer compares, on a repair or an
# upgrade, to decide whether the installed file is to be replaced (a file
# without one is unversioned data, kept when it has been changed; one of the
# same version is kept too). Hence the fourth field, the build number, grows
# with every link of the program: a rebuilt 1.0.0 replaces the installed
# files. A release gives it (KEST_BUILD_NUMBER); otherwise each link takes the
# hours since 2026-01-01 UTC, or one more than the program's last link in
# this build folder if that is more (windows-build-number.cmake).
#   kest_windows_version(TARGET "Descrição em português" [ICON file.ico])
#   ICON: the program's icon in Explorer, its first icon resource.
set(KEST_BUILD_NUMBER "" CACHE STRING
    "The programs' build number, the fourth field of their file versions (1-65535); empty: from the clock at each link")
if(NOT KEST_BUILD_NUMBER STREQUAL "")
  if(NOT KEST_BUILD_NUMBER MATCHES "^[1-9][0-9]*$" OR KEST_BUILD_NUMBER GREATER 65535)
    message(FATAL_ERROR "KEST_BUILD_NUMBER \"${KEST_BUILD_NUMBER}\" is not a number from 1 to 65535")
  endif()
endif()
string(TIMESTAMP this_year "%Y" UTC)
set(KEST_LEGAL_COPYRIGHT "Copyright © ${this_year} vandrel" CACHE STRING
    "The programs' LegalCopyright in their version resources")

function(kest_windows_version target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ICON" "")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  set(KEST_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH}")
  set(KEST_BUILD "@KEST_BUILD@")  # filled in at each link
  set(KEST_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(KEST_DESCRIPTION "${description}")
  set(KEST_ICON "")
  if(arg_ICON)
    cmake_path(ABSOLUTE_PATH arg_ICON)
    set(KEST_ICON "1 ICON \"${arg_ICON}\"")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in.in @ONLY)
  file(GENERATE OUTPUT ${rc}.in INPUT ${rc}.in.in)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.o)
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${rc}.in -DOUTPUT=${rc}
            -DCOUNTER=${CMAKE_CURRENT_BINARY_DIR}/${target}-build-number
            -DFIXED=${KEST_BUILD_NUMBER}
            -P ${PROJECT_SOURCE_DIR}/cmake/windows-build-number.cmake
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
    VERBATIM)
  target_link_options(${target} PRIVATE ${object})
endfunction()

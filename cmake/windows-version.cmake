# A version resource for a program of ours: what Explorer's Details show, what
# inventory tools read and what Windows Installer compares, on a repair or an
# upgrade, to decide whether the installed file is to be replaced (a file
# without one is unversioned data, kept when it has been changed).
#   kest_windows_version(TARGET "Descrição em português")
function(kest_windows_version target description)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
  set(KEST_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(KEST_VERSION_TEXT "${PROJECT_VERSION}")
  set(KEST_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  set(KEST_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in @ONLY)
  file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
  target_sources(${target} PRIVATE ${rc})
endfunction()

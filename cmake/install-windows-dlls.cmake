# Run by `cmake --install` (see kest_install_windows_dlls): copies beside
# KEST_PROGRAM every DLL it imports that KEST_DLL_FOLDER holds, and every DLL
# those import in turn, by walking the import tables (objdump -p). A DLL that
# is not there is Windows' own. Each copy is stripped.
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${KEST_OBJDUMP})
file(GET_RUNTIME_DEPENDENCIES
  EXECUTABLES ${KEST_PROGRAM}
  DIRECTORIES ${KEST_DLL_FOLDER}
  RESOLVED_DEPENDENCIES_VAR dlls
  UNRESOLVED_DEPENDENCIES_VAR windows_dlls)
foreach(dll IN LISTS dlls)
  get_filename_component(folder ${dll} DIRECTORY)
  if(NOT folder STREQUAL KEST_DLL_FOLDER)
    message(FATAL_ERROR "${dll} does not come from the toolkit's ${KEST_DLL_FOLDER}")
  endif()
  file(INSTALL ${dll} DESTINATION ${KEST_DESTINATION})
  get_filename_component(name ${dll} NAME)
  execute_process(COMMAND ${KEST_STRIP} --strip-unneeded $ENV{DESTDIR}${KEST_DESTINATION}/${name}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# A program of ours on Windows declares the rights it runs with. Without that
# declaration Windows treats a 32-bit program as written before User Account
# Control and, when a user without administrator rights runs it, silently
# redirects its writes to HKLM\SOFTWARE into that user's VirtualStore: the
# write would succeed, yet the machine-wide key stay untouched.
#   asInvoker (the default): the user's rights; such a write fails with
#     ERROR_ACCESS_DENIED, as it should.
#   requireAdministrator: Windows asks for an administrator (UAC) before the
#     program starts, for one whose whole purpose is to write HKLM.
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/windows-version.cmake)

function(kest_windows_manifest target)
  set(level asInvoker)
  if(ARGC GREATER 1)
    set(level ${ARGV1})
  endif()
  if(level STREQUAL asInvoker)
    set(manifest ${PROJECT_SOURCE_DIR}/cmake/as-invoker.manifest)
  elseif(level STREQUAL requireAdministrator)
    set(manifest ${PROJECT_SOURCE_DIR}/cmake/require-administrator.manifest)
  else()
    message(FATAL_ERROR "kest_windows_manifest: no manifest for level ${level}")
  endif()
  # Resource 1 of type 24 (RT_MANIFEST): the manifest a program starts with.
  set(rc ${CMAKE_BINARY_DIR}/manifest-${level}.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${rc})
endfunction()

# How the project's own targets are built and tested.
include(GoogleTest)

# Our own code builds warning-free; third-party code keeps its own flags.
function(kest_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A GoogleTest program of ours, its cases registered with CTest:
#   kest_gtest(NAME SOURCES file... [LIBRARIES target...] [TIMEOUT seconds]
#              [ENVIRONMENT VAR=value...])
function(kest_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "SOURCES;LIBRARIES;ENVIRONMENT")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 60)
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  kest_own_code(${name})
  set(properties TIMEOUT ${arg_TIMEOUT})
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties})
endfunction()

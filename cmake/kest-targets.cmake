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

# A console program of ours starts about as fast as a C program: loading the
# shared libstdc++ adds about 1 ms to every start (an empty program: 2.3 ms
# against 1.0 ms), as much as the durable change it makes. Not under the
# sanitizers, whose runtime replaces the allocator.
function(kest_console_program target)
  if(NOT WIN32 AND NOT KEST_SANITIZE)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# At each link of a program (kest_windows_version): its version resource's
# source with the build number in it.
#   cmake -DTEMPLATE=FILE -DOUTPUT=FILE -DCOUNTER=FILE [-DFIXED=N] -P windows-build-number.cmake
# FIXED: the release's number. Else the hours since 2026-01-01 00:00 UTC
# (1767225600 in Unix time), or the last number in COUNTER plus one if that
# is more, so that two links within an hour differ too.
if(FIXED)
  set(KEST_BUILD ${FIXED})
else()
  string(TIMESTAMP now "%s" UTC)
  math(EXPR KEST_BUILD "(${now} - 1767225600) / 3600")
  if(EXISTS ${COUNTER})
    file(READ ${COUNTER} last)
    math(EXPR next "${last} + 1")
    if(next GREATER KEST_BUILD)
      set(KEST_BUILD ${next})
    endif()
  endif()
  if(KEST_BUILD GREATER 65535 OR KEST_BUILD LESS 1)
    message(FATAL_ERROR "The build number ${KEST_BUILD} does not fit a file version's field "
                        "(1 to 65535): give one with -DKEST_BUILD_NUMBER=N")
  endif()
  file(WRITE ${COUNTER} ${KEST_BUILD})
endif()
file(READ ${TEMPLATE} source)
string(CONFIGURE "${source}" source @ONLY)
file(WRITE ${OUTPUT} "${source}")

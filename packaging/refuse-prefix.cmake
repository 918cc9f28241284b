# Run by cmake --install before any file is installed: a prefix the polkit
# action could not name is refused while nothing of it is in place yet.
# polkit reads an annotation's text only after its last entity, so a path
# that needs one (& < >) could never be named.
if(CMAKE_INSTALL_PREFIX MATCHES "[&<>]")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds & < or >, which the polkit "
                      "action cannot name; install into another prefix.")
endif()

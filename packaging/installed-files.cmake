# Run by cmake --install, when the prefix is known: the launcher that the menu
# entry starts, the entry, and the polkit action for `vdr -- ADDRESS`, which
# the window runs through pkexec to store as root.
# KEST_BIN_DIR_NAME, KEST_DATA_DIR_NAME, KEST_ICON_NAME, KEST_POLKIT_ACTION,
# KEST_POLKIT_ACTIONS_DIR, KEST_SOURCE_DIR and KEST_BINARY_DIR are set before.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(KEST_BIN_DIR "${prefix}/${KEST_BIN_DIR_NAME}")
set(KEST_LAUNCHER "${prefix}/lib/kest/vdr-launcher")
set(KEST_VDR "${KEST_BIN_DIR}/vdr")
# Each path as one word of the file that holds it, whatever the prefix's name holds.
function(kest_shell_word path out)  # in single quotes
  string(REPLACE "'" "'\\''" path "${path}")
  set(${out} "'${path}'" PARENT_SCOPE)
endfunction()

function(kest_exec_word path out)  # in double quotes, as an entry's Exec wants
  foreach(special IN ITEMS "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" path "${path}")
  endforeach()
  string(REPLACE "\\" "\\\\" path "${path}")  # the entry's texts escape \ once more
  string(REPLACE "%" "%%" path "${path}")
  set(${out} "\"${path}\"" PARENT_SCOPE)
endfunction()

# A prefix the polkit action could not name was refused before anything was
# installed (refuse-prefix.cmake).

# The package owns the plain names under /usr. An install into another prefix
# names its menu entry and polkit action after the prefix (/usr/local: usr-local),
# so that neither install overwrites or removes the other's, and its menu entry
# shows the prefix.
cmake_path(NORMAL_PATH prefix OUTPUT_VARIABLE normal_prefix)
string(REGEX REPLACE "(.)/$" "\\1" normal_prefix "${normal_prefix}")
if(normal_prefix STREQUAL "/usr")
  set(KEST_ACTION_ID "${KEST_POLKIT_ACTION}")
  set(entry_id "${KEST_ICON_NAME}")
  set(KEST_ENTRY_NAME_SUFFIX "")
else()
  string(TOLOWER "${normal_prefix}" slug)
  string(REGEX REPLACE "[^a-z0-9]+" "-" slug "${slug}")
  string(REGEX REPLACE "^-+|-+$" "" slug "${slug}")
  if(slug STREQUAL "")
    set(slug root)
  endif()
  set(KEST_ACTION_ID "${KEST_POLKIT_ACTION}.${slug}")
  set(entry_id "${KEST_ICON_NAME}-${slug}")
  string(REPLACE "\\" "\\\\" entry_prefix "${normal_prefix}")  # the entry's texts escape \
  set(KEST_ENTRY_NAME_SUFFIX " (${entry_prefix})")
endif()

kest_shell_word("${KEST_BIN_DIR}" KEST_BIN_DIR_QUOTED)
kest_exec_word("${KEST_LAUNCHER}" KEST_LAUNCHER_EXEC)

configure_file("${KEST_SOURCE_DIR}/vdr-launcher.in" "${KEST_BINARY_DIR}/vdr-launcher" @ONLY)
file(INSTALL "${KEST_BINARY_DIR}/vdr-launcher" DESTINATION "${prefix}/lib/kest"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)

set(policy "${KEST_ACTION_ID}.policy")
configure_file("${KEST_SOURCE_DIR}/${KEST_POLKIT_ACTION}.policy.in" "${KEST_BINARY_DIR}/${policy}"
               @ONLY)
cmake_path(ABSOLUTE_PATH KEST_POLKIT_ACTIONS_DIR BASE_DIRECTORY "${prefix}")
file(INSTALL "${KEST_BINARY_DIR}/${policy}" DESTINATION "${KEST_POLKIT_ACTIONS_DIR}")

configure_file("${KEST_SOURCE_DIR}/${KEST_ICON_NAME}.desktop.in"
               "${KEST_BINARY_DIR}/${entry_id}.desktop" @ONLY)
file(INSTALL "${KEST_BINARY_DIR}/${entry_id}.desktop"
     DESTINATION "${prefix}/${KEST_DATA_DIR_NAME}/applications")

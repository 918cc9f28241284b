# cmake -DSERVER=ADDRESS -DFOLDER=DIR -P site-server-check.cmake: the build's
# check of a site's address (installer/site-server.cmake), as configuring
# with -DKEST_MSI_SERVER=ADDRESS runs it; writes DIR/site-server.wxi.
# -DSERVER_FILE=FILE gives the address as FILE's bytes instead: a -D value
# loses its trailing blanks, as a -C cache script's set() does not.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../installer/site-server.cmake)
if(DEFINED SERVER_FILE)
  file(READ "${SERVER_FILE}" SERVER)
endif()
kest_msi_site_server(site "${SERVER}" "${FOLDER}" include)

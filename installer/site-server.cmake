# A site's address, checked here by the rule the package applies at
# installation, and written as a wixl include (XML, so that any text the
# command line could not carry, `;` or non-ASCII, reaches the package as it
# is). The database is in code page 1252: an address with a character
# outside it is refused.
#   kest_msi_site_server(NAME SERVER FOLDER OUT): writes FOLDER/NAME-server.wxi,
#   whose name, relative to FOLDER, goes to OUT.
function(kest_msi_site_server name server folder out)
  string(STRIP "${server}" stripped)  # the blanks vdr.exe refuses
  if(stripped STREQUAL "")
    message(FATAL_ERROR "The server address \"${server}\" is blank; the MSI refuses it")
  endif()
  if(server MATCHES "^-")
    message(FATAL_ERROR "The server address \"${server}\" begins with a hyphen; the MSI refuses it")
  endif()
  set(utf8 ${folder}/${name}-server.txt)
  file(WRITE ${utf8} "${server}")
  execute_process(COMMAND iconv -f UTF-8 -t CP1252 ${utf8} OUTPUT_QUIET ERROR_QUIET
                  RESULT_VARIABLE not_cp1252)
  if(not_cp1252)
    message(FATAL_ERROR "The server address \"${server}\" holds a character outside code "
                        "page 1252, in which the MSI's database keeps its texts")
  endif()
  file(REMOVE ${utf8})
  string(REPLACE "&" "&amp;" server "${server}")
  string(REPLACE "<" "&lt;" server "${server}")
  string(REPLACE "\"" "&quot;" server "${server}")
  string(REPLACE "\t" "&#9;" server "${server}")
  set(include ${name}-server.wxi)
  file(WRITE ${folder}/${include}
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<Include>\n  <Property Id=\"SERVER\" Value=\"${server}\"/>\n</Include>\n")
  set(${out} ${include} PARENT_SCOPE)
endfunction()


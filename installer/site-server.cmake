# A site's address, checked here by the rule every way in applies
# (config_key/server_address.h), and written as a wixl include that gives it
# to the package byte for byte. wixl's preprocessor expands "$(...)" and
# drops a lone "$" in attributes, but takes the value of a <?define?> as it
# is: the address goes into defines, split where "?>" would end one.
#   kest_msi_site_server(NAME SERVER FOLDER OUT): writes FOLDER/NAME-server.wxi,
#   whose name, relative to FOLDER, goes to OUT.

# Why the package refuses `server`, into OUT, or "" when it takes it; in the
# rule's order.
function(kest_server_address_refusal server out)
  string(HEX "${server}" hex)
  string(LENGTH "${server}" bytes)
  string(TOLOWER "${server}" lowered)
  set(reason "")
  if(hex MATCHES "^(20|09|0a|0b|0c|0d)*$")
    set(reason "is blank")
  elseif(bytes GREATER 1023)
    set(reason "is longer than 1023 bytes")
  elseif(NOT "${server}" STREQUAL "")
    execute_process(COMMAND printf %s "${server}" COMMAND iconv -f UTF-8 -t UTF-32LE
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_utf8)
    execute_process(COMMAND printf %s "${server}" COMMAND iconv -f UTF-8 -t CP1252
                    OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE not_cp1252)
    if(not_utf8)
      set(reason "is not UTF-8 text")
    elseif(hex MATCHES "^(..)*(0.|1.|7f|c2[89].)")  # C0, DEL, C1
      set(reason "holds a control character (a tab, a line break or another)")
    elseif(not_cp1252)
      set(reason "holds a character outside code page 1252, in which the MSI's database "
                 "keeps its texts")
    elseif(server MATCHES "^-")
      set(reason "begins with a hyphen (it would be read as an option)")
    elseif(lowered MATCHES "^/\\?" OR lowered STREQUAL "/h" OR lowered STREQUAL "/help")
      set(reason "begins with /? or is /h or /help (it would be read as a request for help)")
    endif()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

function(kest_msi_site_server name server folder out)
  kest_server_address_refusal("${server}" refusal)
  if(NOT refusal STREQUAL "")
    message(FATAL_ERROR "The server address \"${server}\" ${refusal}; the MSI refuses it")
  endif()
  set(defines "")
  set(value "")
  set(rest "${server}")
  set(index 0)
  while(NOT rest STREQUAL "")
    string(FIND "${rest}" "?>" at)
    if(at EQUAL -1)
      set(piece "${rest}")
      set(rest "")
    else()
      math(EXPR length "${at} + 1")
      string(SUBSTRING "${rest}" 0 ${length} piece)
      string(SUBSTRING "${rest}" ${length} -1 rest)
    endif()
    string(APPEND defines "  <?define KestSiteServer${index}=\"${piece}\"?>\n")
    string(APPEND value "$(var.KestSiteServer${index})")
    math(EXPR index "${index} + 1")
  endwhile()
  set(include ${name}-server.wxi)
  # Rewritten only when it changes, so that the package is built again then only.
  file(WRITE ${folder}/${include}.new
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<Include>\n${defines}  <Property Id=\"SERVER\" Value=\"${value}\"/>\n</Include>\n")
  file(COPY_FILE ${folder}/${include}.new ${folder}/${include} ONLY_IF_DIFFERENT)
  file(REMOVE ${folder}/${include}.new)
  set(${out} ${include} PARENT_SCOPE)
endfunction()

# The texts Add/Remove Programs shows beside the product, as a wixl include
# (XML, so that no command line carries them). Each is checked here: wixl's
# preprocessor would expand "$(" in it, the database keeps code page 1252,
# and a control character has no place in a line of text. An empty one is
# left out, and Add/Remove Programs shows none.
#   kest_msi_arp_texts(FOLDER OUT COMMENTS HELP_LINK URL_INFO_ABOUT): writes
#   FOLDER/arp-texts.wxi, whose name, relative to FOLDER, goes to OUT.
function(kest_msi_arp_text property setting text out)
  if(text STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(text MATCHES "\\$\\(")
    message(FATAL_ERROR "${setting} \"${text}\" holds \"$(\", which wixl would expand")
  endif()
  string(ASCII 1 first)
  string(ASCII 31 last)
  string(ASCII 127 delete)
  if(text MATCHES "[${first}-${last}${delete}]")
    message(FATAL_ERROR "${setting} \"${text}\" holds a control character")
  endif()
  set(utf8 ${CMAKE_CURRENT_BINARY_DIR}/${property}.txt)
  file(WRITE ${utf8} "${text}")
  execute_process(COMMAND iconv -f UTF-8 -t CP1252 ${utf8} OUTPUT_QUIET ERROR_QUIET
                  RESULT_VARIABLE not_cp1252)
  file(REMOVE ${utf8})
  if(not_cp1252)
    message(FATAL_ERROR "${setting} \"${text}\" holds a character outside code page 1252, "
                        "in which the MSI's database keeps its texts")
  endif()
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "  <Property Id=\"${property}\" Value=\"${text}\"/>\n" PARENT_SCOPE)
endfunction()

function(kest_msi_arp_texts folder out comments help_link url_info_about)
  kest_msi_arp_text(ARPCOMMENTS KEST_MSI_COMMENTS "${comments}" comments_row)
  kest_msi_arp_text(ARPHELPLINK KEST_MSI_HELP_LINK "${help_link}" help_row)
  kest_msi_arp_text(ARPURLINFOABOUT KEST_MSI_URL_INFO_ABOUT "${url_info_about}" about_row)
  file(WRITE ${folder}/arp-texts.wxi
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<Include>\n${comments_row}${help_row}${about_row}</Include>\n")
  set(${out} arp-texts.wxi PARENT_SCOPE)
endfunction()

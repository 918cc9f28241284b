# Writes the wixl source of the install tree: a component for every file
# below PAYLOAD, in folders below INSTALLDIR, and for every folder a component
# that removes it on uninstall once it is empty (Windows Installer removes the
# folders it made, Wine does not). All of them form the component group
# Payload. Ids follow the paths, so that the product's source can name a file
# (bin/vdr.exe is file_bin_vdr_exe) or a folder (bin is dir_bin).
#
#   cmake -DPAYLOAD=DIR -DSOURCE_VARIABLE=NAME -DREQUIRED=FILES -DNAMESPACE=UUID
#         -DOUTPUT=FILE -DVERSIONS=FILE -P payload-components.cmake
#
# SOURCE_VARIABLE: the wixl variable that holds PAYLOAD as wixl finds it
# (a path relative to where wixl runs); REQUIRED: paths the product's source
# names, which the tree must hold; NAMESPACE: the UUID from which the folders'
# component GUIDs derive, stable from one build to the next; VERSIONS: where
# to write, one a line, the queries that give the File table the version and
# language of every file that has a version (wixl leaves them empty, so that
# Windows Installer would take every program and DLL for unversioned data),
# and take such a file out of MsiFileHash (a versioned file is compared by
# its version, never by a hash).
cmake_minimum_required(VERSION 3.25)

function(xml_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An MSI identifier (letters, digits, underscores, at most 72 characters).
# Two paths that map to one identifier would make one row of two files.
function(msi_id prefix path out)
  string(MAKE_C_IDENTIFIER "${path}" id)
  set(id "${prefix}_${id}")
  string(LENGTH "${id}" length)
  if(length GREATER 72)
    message(FATAL_ERROR "${path}: its MSI identifier ${id} is longer than 72 characters")
  endif()
  string(TOLOWER "${id}" key)
  get_property(owner GLOBAL PROPERTY "msi_id_${key}")
  if(owner AND NOT owner STREQUAL path)
    message(FATAL_ERROR "${path} and ${owner} would have the same MSI identifier ${id}")
  endif()
  set_property(GLOBAL PROPERTY "msi_id_${key}" "${path}")
  set(${out} ${id} PARENT_SCOPE)
endfunction()

# The file version of a PE file's version resource as
# major.minor.build.revision, and the language its first translation names
# (0, language neutral, without one); empty for a file without a version. The
# resource starts with its key "VS_VERSION_INFO" in UTF-16, then, aligned to
# 4 bytes, VS_FIXEDFILEINFO with its signature 0xFEEF04BD; further on, the
# key "Translation", then, aligned to 4 bytes, the language and code page.
function(pe_file_version path out language_out)
  set(${out} "" PARENT_SCOPE)
  set(${language_out} "" PARENT_SCOPE)
  file(READ "${path}" magic LIMIT 2 HEX)
  if(NOT magic STREQUAL "4d5a")
    return()
  endif()
  file(READ "${path}" hex HEX)
  string(FIND "${hex}" "560053005f00560045005200530049004f004e005f0049004e0046004f000000" at)
  if(at LESS 0)
    return()
  endif()
  string(SUBSTRING "${hex}" ${at} 96 fixed)
  string(FIND "${fixed}" "bd04effe" signature)
  if(signature LESS 0)
    return()
  endif()
  # After the signature and the structure's version: dwFileVersionMS, then LS,
  # each of two little-endian 16-bit halves, the high one first in the version.
  math(EXPR words_at "${at} + ${signature} + 16")
  string(SUBSTRING "${hex}" ${words_at} 16 words)
  set(parts)
  foreach(offset 4 0 12 8)
    string(SUBSTRING "${words}" ${offset} 4 half)
    string(SUBSTRING "${half}" 2 2 high)
    string(SUBSTRING "${half}" 0 2 low)
    math(EXPR number "0x${high}${low}")
    list(APPEND parts ${number})
  endforeach()
  list(JOIN parts "." version)
  set(${out} ${version} PARENT_SCOPE)

  string(SUBSTRING "${hex}" ${at} -1 rest)
  string(FIND "${rest}" "5400720061006e0073006c006100740069006f006e000000" translation)
  set(language 0)
  if(translation GREATER_EQUAL 0)
    # A byte is two digits; the value starts at the next multiple of 4 bytes
    # of the file (the resource is aligned so).
    math(EXPR value_byte "((${at} + ${translation} + 48) / 2 + 3) / 4 * 4")
    math(EXPR value_digit "${value_byte} * 2")
    string(SUBSTRING "${hex}" ${value_digit} 4 word)
    string(SUBSTRING "${word}" 2 2 high)
    string(SUBSTRING "${word}" 0 2 low)
    math(EXPR language "0x${high}${low}")
  endif()
  set(${language_out} ${language} PARENT_SCOPE)
endfunction()

function(folder_id folder out)  # "." is INSTALLDIR itself
  if(folder STREQUAL ".")
    set(${out} INSTALLDIR PARENT_SCOPE)
  else()
    msi_id(dir "${folder}" id)
    set(${out} ${id} PARENT_SCOPE)
  endif()
endfunction()

function(parent_folder path out)
  cmake_path(GET path PARENT_PATH parent)
  if(parent STREQUAL "")
    set(parent ".")
  endif()
  set(${out} "${parent}" PARENT_SCOPE)
endfunction()

foreach(variable PAYLOAD SOURCE_VARIABLE NAMESPACE OUTPUT VERSIONS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "payload-components.cmake needs -D${variable}=...")
  endif()
endforeach()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${PAYLOAD}" "${PAYLOAD}/*")
list(SORT files)
foreach(required IN LISTS REQUIRED)
  if(NOT required IN_LIST files)
    message(FATAL_ERROR "The install tree ${PAYLOAD} lacks ${required}")
  endif()
endforeach()

# Every folder that holds a file, with the folders above it; sorted, a
# folder comes before those inside it.
set(folders ".")
foreach(file IN LISTS files)
  parent_folder("${file}" folder)
  while(NOT folder STREQUAL ".")
    list(APPEND folders "${folder}")
    parent_folder("${folder}" folder)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

set(directories "")
set(components "")
set(references "")
foreach(folder IN LISTS folders)
  folder_id("${folder}" id)
  if(NOT folder STREQUAL ".")
    parent_folder("${folder}" parent)
    folder_id("${parent}" parent_id)
    cmake_path(GET folder FILENAME name)
    xml_escape("${name}" name)
    string(APPEND directories
      "    <DirectoryRef Id=\"${parent_id}\">\n"
      "      <Directory Id=\"${id}\" Name=\"${name}\"/>\n"
      "    </DirectoryRef>\n")
  endif()
  string(UUID guid NAMESPACE ${NAMESPACE} NAME "folder ${folder}" TYPE SHA1 UPPER)
  string(APPEND components
    "    <DirectoryRef Id=\"${id}\">\n"
    "      <Component Id=\"folder_${id}\" Guid=\"${guid}\">\n"
    "        <RemoveFolder Id=\"remove_${id}\" On=\"uninstall\"/>\n"
    "      </Component>\n"
    "    </DirectoryRef>\n")
  string(APPEND references "      <ComponentRef Id=\"folder_${id}\"/>\n")
endforeach()

set(version_queries "")
foreach(file IN LISTS files)
  parent_folder("${file}" folder)
  folder_id("${folder}" parent_id)
  msi_id(file "${file}" file_id)
  pe_file_version("${PAYLOAD}/${file}" version language)
  if(version)
    string(APPEND version_queries
      "UPDATE File SET Version = '${version}', Language = '${language}' WHERE File = '${file_id}'\n"
      "DELETE FROM MsiFileHash WHERE File_ = '${file_id}'\n")
  endif()
  msi_id(component "${file}" component_id)
  xml_escape("$(var.${SOURCE_VARIABLE})/${file}" source)
  # Guid="*": wixl derives it from the file's folder and name.
  string(APPEND components
    "    <DirectoryRef Id=\"${parent_id}\">\n"
    "      <Component Id=\"${component_id}\" Guid=\"*\">\n"
    "        <File Id=\"${file_id}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
    "      </Component>\n"
    "    </DirectoryRef>\n")
  string(APPEND references "      <ComponentRef Id=\"${component_id}\"/>\n")
endforeach()

file(WRITE "${OUTPUT}"
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
  "<!-- Made by payload-components.cmake from ${PAYLOAD}. -->\n"
  "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
  "  <Fragment>\n"
  "${directories}"
  "${components}"
  "    <ComponentGroup Id=\"Payload\">\n"
  "${references}"
  "    </ComponentGroup>\n"
  "  </Fragment>\n"
  "</Wix>\n")
file(WRITE "${VERSIONS}" "${version_queries}")

#!/usr/bin/env bash
# msi_api_test.sh TEMPLATE MSI SITE_MSI SITE_SERVER PAYLOAD MSI_QUERY FILE_VERSION VERSION COPYRIGHT:
# KEST's MSI as Windows Installer's own API reads it (msi_query.exe, under
# Wine), in a fresh 32-bit prefix of its own: the database's code page 1252;
# the summary information in the code page it declares, its Template
# Intel;1046; the Portuguese texts of the tables and a site's non-ASCII
# address read back as written; the File table's version of every file, as
# Windows reads the file's version resource (file_version.exe); the version
# resources of vdr.exe and kest_conf.exe, with their build number and
# copyright.
set -euo pipefail
here=$(dirname "$0")
source "$here/wine-prefix.sh"
source "$here/checks.sh"
template=$1 msi=$2 site_msi=$3 site_server=$4 payload=$5 msi_query=$6 file_version=$7
version=$8 copyright=$9

wine_enter_prefix "$template"
# Else Wine reads its own zlib1.dll's version for ours, which has none.
wine_native_dlls "$payload/bin" "$(basename "$file_version")"

query() {  # package arguments...: msi_query's output
  wine_output wine_run "$msi_query" "$1" "$(wine_path "$2")" "${@:3}" | tr -d '\r'
}

sql() {  # package query
  query sql "$1" "$2"
}

expect_equal "database: code page 1252" 1252 "$(query codepage "$msi")"
expect_equal "summary information" "$(printf '%s\n' codepage=1252 'title=Installation Database' \
  'subject=KEST: endereço do servidor' author=vandrel keywords=Installer \
  'comments=Instala o vdr e o kest_conf do KEST.' 'template=Intel;1046')" "$(query summary "$msi")"
expect_equal "product language" 1046 \
  "$(sql "$msi" "SELECT Value FROM Property WHERE Property = 'ProductLanguage'")"
expect_equal "launch condition's text" 'Uma versão mais nova do KEST já está instalada.' \
  "$(sql "$msi" "SELECT Description FROM LaunchCondition WHERE Condition = 'NOT NEWERVERSIONFOUND'")"
expect_equal "shortcut's texts" $'Servidor KEST\tDefine o endereço do servidor usado pelos programas do KEST' \
  "$(sql "$msi" "SELECT Name, Description FROM Shortcut")"
expect_equal "site package: its address" "$site_server" \
  "$(sql "$site_msi" "SELECT Value FROM Property WHERE Property = 'SERVER'")"
expect_equal "site package: code page 1252" 1252 "$(query codepage "$site_msi")"

file_version() {  # file: its fixed version, as Windows reads it
  wine_output wine_run "$file_version" "$(wine_path "$1")" | tr -d '\r' |
    sed -n 's/^version=//p'
}

# Every file of the install tree: the File table's version is the file's own.
versioned=0
while IFS=$'\t' read -r name table_version; do
  name=${name#*|}
  expected=$(file_version "$payload/bin/$name" 2>/dev/null || true)
  [ -f "$payload/bin/$name" ] || expected=""
  [ -z "$expected" ] || versioned=$((versioned + 1))
  expect_equal "File table: $name's version" "$expected" "$table_version"
done < <(sql "$msi" "SELECT FileName, Version FROM File")
if ((versioned >= 20)); then
  pass "File table: $versioned versioned files"
else
  fail "File table: the versioned files" "only $versioned"
fi

# The programs' own version resources, their fourth field the build number.
for program in vdr.exe:'Define o endereço do servidor KEST' \
  kest_conf.exe:'Grava o endereço padrão do servidor KEST'; do
  name=${program%%:*}
  resource=$(wine_output wine_run "$file_version" "$(wine_path "$payload/bin/$name")" | tr -d '\r')
  build=$(sed -n "s/^version=$version\.\([1-9][0-9]*\)$/\1/p" <<<"$resource")
  expect_equal "$name: version resource, build number ${build:-none}" \
    "$(printf '%s\n' "version=$version.${build:-N}" language=041604b0 \
    CompanyName=vandrel "FileDescription=${program#*:}" "FileVersion=$version.${build:-N}" \
    "LegalCopyright=$copyright" "OriginalFilename=$name" ProductName=KEST \
    "ProductVersion=$version")" "$resource"
done

finish_checks

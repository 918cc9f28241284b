#!/usr/bin/env bash
# Writes into the MSI that wixl built what wixl cannot, with msitools:
# the properties that reach the part of the installation running with the
# system's rights; the database's code page (1252, whose bytes its strings
# already hold); the summary information's texts in that code page and its
# Template (Intel;1046, the product's language); HKMU's root number; the rollback
# action's type; the File
# table's versions and languages, and no hash of a versioned file;
# the install folder's rights. Then signs it when a certificate is given.
#   finish-msi.sh MSI VERSION_QUERIES [PKCS12 PASSWORD_FILE TIMESTAMP_URL]
# VERSION_QUERIES: a file of SQL queries, one a line (payload-components.cmake).
set -euo pipefail
msi=$1 version_queries=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

msibuild "$msi" -q "UPDATE Property SET Value = 'OLDERVERSIONFOUND;NEWERVERSIONFOUND;INSTALLDIR;SERVER' WHERE Property = 'SecureCustomProperties'"

# wixl writes HKMU as root 4, which does not exist; HKMU is -1.
msibuild "$msi" -q "UPDATE Registry SET Root = -1 WHERE Root = 4"
# wixl knows no Execute="rollback" and writes such an action as immediate:
# 3329 is a DLL's function (1), on rollback only (256), in the script (1024),
# not impersonated (2048).
msibuild "$msi" -q "UPDATE CustomAction SET Type = 3329 WHERE Action = 'RestoreServerAddress'"

printf '\r\n\r\n1252\t_ForceCodepage\r\n' >"$work/_ForceCodepage.idt"
msibuild "$msi" -i "$work/_ForceCodepage.idt"

# msibuild writes the summary's texts as given: give it code page 1252.
subject=$(printf '%s' 'KEST: endereço do servidor' | iconv -f UTF-8 -t CP1252)
msibuild "$msi" -s "$subject" vandrel 'Intel;1046'

queries=()
while IFS= read -r query; do
  queries+=(-q "$query")
done <"$version_queries"
((${#queries[@]} == 0)) || msibuild "$msi" "${queries[@]}"

# INSTALLDIR's rights, whatever folder it is: full control for the system and
# the administrators, read and run for users, and none inherited from the
# folder above (P), where a drive's root lets users write. What is installed
# below inherits them (OICI). Windows Installer 5 applies the table.
msibuild "$msi" \
  -q "CREATE TABLE MsiLockPermissionsEx (MsiLockPermissionsEx CHAR(72) NOT NULL, LockObject CHAR(72) NOT NULL, \`Table\` CHAR(32) NOT NULL, SDDL LONGCHAR NOT NULL, Condition CHAR(255) PRIMARY KEY MsiLockPermissionsEx)" \
  -q "INSERT INTO MsiLockPermissionsEx (MsiLockPermissionsEx, LockObject, \`Table\`, SDDL) VALUES ('InstallFolderRights', 'INSTALLDIR', 'CreateFolder', 'D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)')"

if (($# == 3)); then
  bash "$(dirname "$0")/sign.sh" "$1" "$2" "$3" "$msi"
fi

#!/usr/bin/env bash
# The tables of KEST's MSIs as msiinfo exports them: every file of the install
# tree at its own path below INSTALLDIR (%ProgramFiles%\KEST), the shortcut
# and its component's key path, the custom actions (the address checked
# before the launch conditions; SERVER stored before any file, the seeder run
# after the files and before the older version's removal, by the package's
# DLL, deferred, not impersonated, with their conditions), ARPINSTALLLOCATION, the
# launch conditions after the search for other versions, the upgrade rules
# and the install folder's rights. The site's package differs in SERVER only;
# the newer one in its version; all share the upgrade code and the
# components' GUIDs.
set -euo pipefail
source "$(dirname "$0")/checks.sh"
msi=$1 site_msi=$2 site_server=$3 newer_msi=$4 newer_version=$5 version=$6 payload=$7

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kest-msi-tables.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

tables=(InstallExecuteSequence InstallUISequence CustomAction Component File Directory Shortcut
  RemoveFile LaunchCondition Upgrade Property Registry CreateFolder MsiLockPermissionsEx Binary)
export_tables() {  # msi folder: each table's rows, without the three header lines
  mkdir "$2" "$2.streams"
  local table msi
  msi=$(realpath "$1")
  for table in "${tables[@]}"; do
    # msiinfo writes a table's streams (Binary) into the folder it runs in.
    (cd "$2.streams" && msiinfo export "$msi" "$table") | tr -d "\r" | tail -n +4 >"$2/$table"
  done
}
export_tables "$msi" "$scratch/kest"
export_tables "$site_msi" "$scratch/site"
export_tables "$newer_msi" "$scratch/newer"
t=$scratch/kest

row() {  # table first-column: that row
  awk -F'\t' -v key="$2" '$1 == key' "$t/$1"
}

property() {  # folder name: the property's value
  awk -F'\t' -v key="$2" '$1 == key { print $2 }' "$1/Property"
}

# The named actions in the order of their sequence numbers.
in_sequence() {  # actions...
  local wanted=" $* "
  sort -t $'\t' -k3,3n "$t/InstallExecuteSequence" |
    awk -F'\t' -v wanted="$wanted" 'index(wanted, " " $1 " ") { printf "%s ", $1 }' | sed 's/ $//'
}

expect_order() {  # what actions...
  local what=$1
  shift
  expect_equal "$what" "$*" "$(in_sequence "$@")"
}

# Where each file lands: its component's folder, up to INSTALLDIR.
installed_paths() {
  awk -F'\t' '
    FILENAME ~ /Directory$/ { parent[$1] = $2; name[$1] = $3 }
    FILENAME ~ /Component$/ { folder[$1] = $3 }
    FILENAME ~ /File$/ {
      path = $3
      for (d = folder[$2]; d != "INSTALLDIR" && d != ""; d = parent[d]) path = name[d] "/" path
      print (d == "INSTALLDIR" ? "./" : "outside INSTALLDIR: ") path
    }' "$t/Directory" "$t/Component" "$t/File" | sort
}

expect_equal "files: every file of the install tree, at its path" \
  "$(cd "$payload" && find . -type f | sort)" "$(installed_paths)"
expect_equal "files: each the key path of a component of its own" "" \
  "$(awk -F'\t' 'NR == FNR { key[$1] = $6; next } key[$2] != $1 { print $1 }' \
       "$t/Component" "$t/File")"
expect_equal "INSTALLDIR: KEST in Program Files" $'INSTALLDIR\tProgramFilesFolder\tKEST' \
  "$(row Directory INSTALLDIR)"
expect_equal "folders: each removed on uninstall once empty" \
  "$(awk -F'\t' '$1 == "INSTALLDIR" || $1 ~ /^dir_/ { print $1 "\t2" }' "$t/Directory" | sort)" \
  "$(awk -F'\t' '{ print $4 "\t" $5 }' "$t/RemoveFile" | sort)"

expect_equal "shortcut: Servidor KEST in the Start menu, vdr.exe, working folder bin" \
  $'ServerToolShortcut\tProgramMenuFolder\tServidor KEST\tStartMenuShortcut\t[dir_bin]vdr.exe' \
  "$(row Shortcut ServerToolShortcut | cut -f1-5)"
expect_equal "shortcut: working folder" dir_bin "$(row Shortcut ServerToolShortcut | cut -f12)"
expect_equal "shortcut: bin is INSTALLDIR\\bin" $'dir_bin\tINSTALLDIR\tbin' "$(row Directory dir_bin)"

expect_equal "shortcut: its component's key path, a value of the package's own in HKMU" \
  $'-1\tSOFTWARE\\vandrel\\kest\tStartMenuShortcut\t#1\tStartMenuShortcut' \
  "$(awk -F'\t' -v key="$(row Component StartMenuShortcut | cut -f6)" '$1 == key' "$t/Registry" |
     cut -f2-6)"

# 3073: a function of a DLL in the Binary table (1), deferred (1024), not
# impersonated (2048), its result checked (no 64); 3329 the same on rollback
# only (256). 51: a property set, here the deferred action's CustomActionData.
# The immediate ones run as the installing user (no 2048).
expect_equal "custom actions: the package's DLL" KestActions "$(cut -f1 "$t/Binary")"
expect_equal "custom action: the address checked, at once" \
  $'CheckServerAddress\t1\tKestActions\tCheckServerAddress' \
  "$(row CustomAction CheckServerAddress | cut -f1-4)"
expect_equal "custom action: SERVER stored, deferred, as the system" \
  $'StoreServerAddress\t3073\tKestActions\tStoreServerAddress' \
  "$(row CustomAction StoreServerAddress | cut -f1-4)"
expect_equal "custom action: the seeder run, deferred, as the system" \
  $'SeedServerAddress\t3073\tKestActions\tRunProgram' "$(row CustomAction SeedServerAddress | cut -f1-4)"
expect_equal "custom action: the seeder, no arguments" \
  $'SeedServerAddressCommand\t51\tSeedServerAddress\t[#file_bin_kest_conf_exe]' \
  "$(row CustomAction SeedServerAddressCommand | cut -f1-4)"
expect_equal "custom action: SERVER, as it is" \
  $'StoreServerAddressCommand\t51\tStoreServerAddress\t[SERVER]' \
  "$(row CustomAction StoreServerAddressCommand | cut -f1-4)"
expect_equal "custom action: ARPINSTALLLOCATION is INSTALLDIR" \
  $'SetInstallLocation\t51\tARPINSTALLLOCATION\t[INSTALLDIR]' \
  "$(row CustomAction SetInstallLocation | cut -f1-4)"
expect_equal "custom action: the address as it is, recorded at once" \
  $'RecordServerAddress\t1\tKestActions\tRecordServerAddress' \
  "$(row CustomAction RecordServerAddress | cut -f1-4)"
expect_equal "custom action: the address put back, on rollback only, as the system" \
  $'RestoreServerAddress\t3329\tKestActions\tRestoreServerAddress' \
  "$(row CustomAction RestoreServerAddress | cut -f1-4)"
for action in SeedServerAddressCommand SeedServerAddress SetInstallLocation RecordServerAddress \
  RestoreServerAddress; do
  expect_equal "sequence: $action only when installing" \
    "$action"$'\tNOT REMOVE' "$(row InstallExecuteSequence $action | cut -f1-2)"
done
for action in StoreServerAddressCommand StoreServerAddress; do
  expect_equal "sequence: $action only when installing with SERVER" \
    "$action"$'\tSERVER AND NOT REMOVE' "$(row InstallExecuteSequence $action | cut -f1-2)"
done
expect_order "sequence: the commands once the files' paths are known, the address recorded" \
  CostFinalize SetInstallLocation StoreServerAddressCommand SeedServerAddressCommand \
  RecordServerAddress InstallValidate
expect_order "sequence: SERVER stored before any file, the seeder after the files and the registry" \
  InstallInitialize RestoreServerAddress StoreServerAddress InstallExecute ProcessComponents RemoveFiles InstallFiles \
  CreateShortcuts WriteRegistryValues SeedServerAddress InstallFinalize
expect_order "sequence: older versions removed once this one is in place, before it registers" \
  SeedServerAddress InstallExecuteAgain RemoveExistingProducts RegisterProduct PublishProduct \
  InstallFinalize
expect_order "sequence: the address checked before the launch conditions" \
  AppSearch CheckServerAddress LaunchConditions
expect_equal "sequence: the address checked only when installing" \
  $'CheckServerAddress\tNOT REMOVE' "$(row InstallExecuteSequence CheckServerAddress | cut -f1-2)"
expect_equal "UI sequence: the address checked before the launch conditions" \
  "$(printf 'AppSearch\t\t50\nCheckServerAddress\tNOT REMOVE\t90\nLaunchConditions\t\t100')" \
  "$(sort -t $'\t' -k3,3n "$t/InstallUISequence" | grep -E '^(AppSearch|CheckServerAddress|LaunchConditions)'$'\t')"
expect_order "sequence: the launch conditions see the other versions found" \
  FindRelatedProducts LaunchConditions CostInitialize InstallValidate

expect_equal "launch condition: no newer version installed" \
  "NOT NEWERVERSIONFOUND" "$(awk -F'\t' '$1 ~ /NEWERVERSIONFOUND/ { print $1 }' "$t/LaunchCondition")"
expect_equal "launch condition: no SERVER refused, with the reason found" \
  $'NOT KestServerRefused\t[KestServerRefused]' "$(grep KestServerRefused "$t/LaunchCondition")"

expect_equal "install folder: a folder row for its rights" $'INSTALLDIR\tInstalledFolderRecord' \
  "$(cat "$t/CreateFolder")"
expect_equal "install folder: its rights, protected from the folder above's" \
  $'InstallFolderRights\tINSTALLDIR\tCreateFolder\tD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)\t' \
  "$(cat "$t/MsiLockPermissionsEx")"

# Explorer's icon for vdr.exe: an icon group whose images are kest.ico's, byte for byte.
expect_equal "vdr.exe: kest.ico's images as its icon resources" \
  "$(python3 -c 'import struct, sys
ico = open(sys.argv[1], "rb").read()
print(struct.unpack_from("<H", ico, 4)[0], "images")' "$payload/lib/kest/images/kest.ico")" \
  "$(python3 -c 'import struct, sys
ico, exe = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
entries = [struct.unpack_from("<II", ico, 6 + 16 * i + 8) for i in range(struct.unpack_from("<H", ico, 4)[0])]
print(sum(ico[offset:offset + size] in exe for size, offset in entries), "images")' \
     "$payload/lib/kest/images/kest.ico" "$payload/bin/vdr.exe")"
expect_equal "vdr.exe: one icon group" 1 \
  "$(i686-w64-mingw32-windres -i "$payload/bin/vdr.exe" -O rc 2>/dev/null | grep -c 'RT_GROUP_ICON')"

upgrade_code=$(property "$t" UpgradeCode)
expect_equal "upgrade: every version up to this one, this one included (${version%.*}.$((${version##*.} + 1)) left out)" \
  "$(printf '%s\t0.0.0\t%s\t\t256\t\tOLDERVERSIONFOUND' "$upgrade_code" "${version%.*}.$((${version##*.} + 1))")" \
  "$(awk -F'\t' '$7 == "OLDERVERSIONFOUND"' "$t/Upgrade")"
expect_equal "upgrade: a newer version detected only" \
  "$(printf '%s\t%s\t\t\t2\t\tNEWERVERSIONFOUND' "$upgrade_code" "$version")" \
  "$(awk -F'\t' '$7 == "NEWERVERSIONFOUND"' "$t/Upgrade")"

expect_equal "per machine (ALLUSERS=1)" 1 "$(property "$t" ALLUSERS)"
expect_equal "SERVER and INSTALLDIR reach the installation's system part" \
  "OLDERVERSIONFOUND;NEWERVERSIONFOUND;INSTALLDIR;SERVER" "$(property "$t" SecureCustomProperties)"
expect_equal "version" "$version" "$(property "$t" ProductVersion)"
expect_equal "no SERVER of its own" "" "$(property "$t" SERVER)"
expect_equal "Add/Remove Programs: the comments, and no links by default" \
  "$(printf '%s\n' 'ARPCOMMENTS=Define o endereço do servidor KEST usado pelos programas do KEST.' \
     ARPHELPLINK= ARPURLINFOABOUT=)" \
  "$(for name in ARPCOMMENTS ARPHELPLINK ARPURLINFOABOUT; do
       echo "$name=$(property "$t" $name)"
     done)"
sections=$(i686-w64-mingw32-objdump -h "$scratch/kest.streams/Binary/Binary.KestActions" 2>&1 ||
  echo "no DLL")
expect_equal "custom actions' DLL: stripped, no debug sections" "" \
  "$(grep -oE '\.debug_[a-z]+|no DLL|not recognized' <<<"$sections" | sort -u)"

expect_equal "site package: its SERVER" "$site_server" "$(property "$scratch/site" SERVER)"
expect_equal "newer package: its version" "$newer_version" "$(property "$scratch/newer" ProductVersion)"
for other in site newer; do
  expect_equal "$other package: the same upgrade code" "$upgrade_code" \
    "$(property "$scratch/$other" UpgradeCode)"
  if [ "$(property "$scratch/$other" ProductCode)" != "$(property "$t" ProductCode)" ]; then
    pass "$other package: a product code of its own"
  else
    fail "$other package: a product code of its own" "both: $(property "$t" ProductCode)"
  fi
  expect_same_bytes "$other package: the same components and GUIDs" "$t/Component" \
    "$scratch/$other/Component"
done

finish_checks

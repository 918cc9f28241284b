#!/usr/bin/env bash
# The package's debconf question kest/server on this machine, for real: a
# preseeded address is stored as vdr stores it, none leaves the default; the
# stored address is the default, so reinstalling, upgrading or a preseed never
# changes it and nobody is asked; an answer vdr would take for an option fails
# the installation and leaves the store as it was; dpkg-reconfigure on a
# terminal offers the stored address and stores the new one; purging forgets
# the answers. Each case starts from a machine without the package and store.
set -uo pipefail
package=$(realpath "${1:?usage: debconf_test.sh PACKAGE.deb}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
source "$here/machine.sh"
take_machine debconf_test.sh
# The package's own programs, also where it is not installed.
dpkg-deb -x "$package" "$work/packaged"
reg=$work/packaged/usr/bin/reg

readonly QUESTION_PT='Endereço do servidor KEST:'
readonly TERMINAL_TIMEOUT=120
# Set with vdr; what debconf must offer back unchanged: blanks at both ends and
# doubled, a backslash, non-ASCII letters.
readonly CHANGED=' servidor\mudado  são joão '

preseed() { printf 'kest kest/server string %s\n' "$1" | debconf-set-selections; }
debconf_answer() { debconf-show kest 2>/dev/null | sed -n 's/^[* ] kest\/server: //p'; }

# What vdr ADDRESS stores, as reg shows it, found in a store of its own.
as_vdr_stores() {  # address
  local store
  store=$(mktemp -d "$work/vdr-XXXXXX")
  WINREG_DIR=$store "$work/packaged/usr/bin/vdr" "$1" >/dev/null 2>&1
  WINREG_DIR=$store stored_server "$reg"
}

# The package unpacked, changed by a function run in its tree, packed again.
repacked() {  # name, function
  local tree=$work/$1
  dpkg-deb -R "$package" "$tree"
  (cd "$tree" && "$2")
  dpkg-deb --root-owner-group -Zxz --build "$tree" "$work/$1.deb" >/dev/null
  rm -rf "$tree"
  echo "$work/$1.deb"
}

# A newer build of the same package: its version one Debian revision higher.
newer_build() {
  sed -i 's/^Version: \(.*\)-\([0-9]*\)$/echo "Version: \1-$((\2 + 1))"/e' DEBIAN/control
}

# The package as it was before it asked: no question, a postinst that only
# seeds, a lower version.
build_without_question() {
  rm DEBIAN/config DEBIAN/templates DEBIAN/postrm
  printf '#!/bin/sh\nset -e\nif [ "$1" = configure ]; then kest_conf; fi\n' >DEBIAN/postinst
  sed -i 's/^Version: \(.*\)-\([0-9]*\)$/Version: \1-0/' DEBIAN/control
}

# An upgrade on a terminal that asks nobody and keeps the address set with vdr.
check_upgrade_asks_nobody() {  # package, what
  local transcript=$work/upgrade.txt
  on_terminal "$transcript" -- "${terminal_env[@]}" dpkg -i "$1"
  expect_eq "$2 on a terminal ends by itself" 0 "$?"
  if grep -q "$QUESTION_PT" "$transcript"; then fail "$2 asked: $(cat "$transcript")"; else
    pass "$2 asks nobody"; fi
  expect_eq "$2: installed" "$(dpkg-deb -f "$1" Version)" "$(dpkg-query -W -f='${Version}' kest)"
  expect_eq "$2 keeps the address set with vdr" "$CHANGED" "$(stored_server "$reg")"
}

# A package step on a terminal of its own, where debconf asks a person
# (readline frontend, Portuguese); each PROMPT ANSWER pair is typed in turn.
on_terminal() {  # transcript, PROMPT ANSWER..., --, command...
  local transcript=$1
  shift
  python3 "$here/on_terminal.py" "$TERMINAL_TIMEOUT" "$transcript" "$@"
}
terminal_env=(env TERM=dumb DEBIAN_FRONTEND=readline DEBIAN_PRIORITY=low LANGUAGE=pt_BR LANG=C.UTF-8)

check_preseeded() {  # preseeded address, or nothing for none
  forget_package
  if [ "$#" -ne 0 ]; then preseed "$1"; fi
  local expected=localhost
  if [ "$#" -ne 0 ]; then expected=$(as_vdr_stores "$1"); fi
  run_logged "install preseeded with '${1-(nothing)}', not interactive" \
    apt-get install -y --no-install-recommends "$package"
  expect_eq "preseeded '${1-(nothing)}': stored as vdr stores it" "$expected" "$(stored_server "$reg")"
}

check_kept_without_asking() {
  local newer
  forget_package
  preseed servidor.preseed.exemplo
  run_logged "install preseeded" dpkg -i "$package"
  vdr "$CHANGED"
  run_logged "reinstall" apt-get install -y --reinstall "$package"
  expect_eq "reinstalling keeps the address set with vdr" "$CHANGED" "$(stored_server "$reg")"
  expect_eq "the debconf answer follows the stored address" "$CHANGED" "$(debconf_answer)"
  newer=$(repacked newer newer_build)
  check_upgrade_asks_nobody "$newer" "the upgrade to a newer build"
  preseed servidor.outro.exemplo
  run_logged "reinstall with another address preseeded" dpkg -i "$newer"
  expect_eq "a preseed does not change a stored address" "$CHANGED" "$(stored_server "$reg")"
}

check_upgrade_from_package_without_question() {
  forget_package
  run_logged "install the package as it was before it asked" dpkg -i "$(repacked older build_without_question)"
  vdr "$CHANGED"
  check_upgrade_asks_nobody "$package" "the upgrade from the package that did not ask"
}

# A store with the key but no address: the preseed is what counts.
store_without_address() {
  forget_package
  run_logged "install" dpkg -i "$package"
  "$reg" delete "$KEY" /v server /f >/dev/null
  run_logged "purge, keeping the store" dpkg --purge kest
}

# A preseeded answer that fails the installation, leaving the store byte for
# byte as it was; the log names the reason.
check_refused() {  # answer, reason
  local before status
  before=$(md5sum <"$STORE_FILE")
  preseed "$1"
  timeout "$PACKAGE_STEP_TIMEOUT" dpkg -i "$package" >"$work/refused.log" 2>&1
  status=$?
  expect_eq "preseeded '$1': the installation fails" 1 "$status"
  if grep -qF -- "$2" "$work/refused.log"; then pass "preseeded '$1': the failure says why"; else
    fail "preseeded '$1': no '$2' in: $(cat "$work/refused.log")"; fi
  expect_eq "preseeded '$1': the store is as it was" "$before" "$(md5sum <"$STORE_FILE")"
}

# Whatever vdr ADDRESS refuses, or ends without storing, the installation
# refuses with what vdr said; what it stores, the installation stores.
check_preseeded_as_vdr() {  # answer
  local store status reason
  store=$(mktemp -d "$work/vdr-XXXXXX")
  WINREG_DIR=$store "$work/packaged/usr/bin/vdr" "$1" >/dev/null 2>"$store.err"
  status=$?
  reason=$(head -n 1 "$store.err")
  if [ "$status" -eq 0 ] && [ -n "$(WINREG_DIR=$store stored_server "$reg")" ]; then
    check_preseeded "$1"
    return
  fi
  store_without_address
  check_refused "$1" "${reason:-kest: o vdr terminou sem gravar \"$1\" como endereço do servidor.}"
}

# What the programs' address rule refuses never reaches vdr (an address
# beginning with a hyphen is an option to it, one of GTK's even opens a
# display): the installation fails with the rule's reason and the way to
# correct the preseed; a corrected preseed then configures the package.
readonly REFUSED_BY_RULE='kest: a resposta não foi gravada: o endereço do servidor'
check_refused_preseed() {
  store_without_address
  check_refused -servidor.exemplo \
    "$REFUSED_BY_RULE não pode começar com hífen (seria lido como uma opção)."
  check_refused -servidor.exemplo \
    'se a resposta veio de uma pré-configuração, corrija-a antes com debconf-set-selections.'
  expect_eq "the package is left to configure again" "install ok half-configured" \
    "$(dpkg-query -W -f='${Status}' kest)"
  preseed servidor.corrigido.exemplo
  run_logged "a corrected preseed and dpkg --configure -a" dpkg --configure -a
  expect_eq "the corrected address is stored" servidor.corrigido.exemplo "$(stored_server "$reg")"
}

# A line break in the answer (debconf turns a typed \n into one) is refused
# before vdr, as every control character.
check_refused_line_break() {
  local before status
  store_without_address
  before=$(md5sum <"$STORE_FILE")
  preseed placeholder.exemplo
  printf 'CAPB escape\nSET kest/server x\\ny\n' | debconf-communicate kest >/dev/null
  timeout "$PACKAGE_STEP_TIMEOUT" dpkg -i "$package" >"$work/refused.log" 2>&1
  status=$?
  expect_eq "an answer with a line break: the installation fails" 1 "$status"
  if grep -qF -- "$REFUSED_BY_RULE contém um caractere de controle" "$work/refused.log"; then
    pass "an answer with a line break: the failure says why"
  else
    fail "an answer with a line break: no reason in: $(cat "$work/refused.log")"
  fi
  expect_eq "an answer with a line break: the store is as it was" "$before" \
    "$(md5sum <"$STORE_FILE")"
}

# A stored value of several lines (set with reg) is offered whole and compared
# whole: the installation keeps it and succeeds.
check_whole_stored_value() {
  local stored
  store_without_address
  "$reg" add "$KEY" /v server /d "$(printf 'x\ny')" /f >/dev/null
  preseed x
  run_logged "a stored value of two lines, preseeded its first" dpkg -i "$package"
  stored=$("$reg" query "$KEY" /v server; echo .)
  expect_eq "the stored value of two lines is kept whole" \
    "$(printf '\n%s\n    server    REG_SZ    x\ny\n\n.' 'HKEY_LOCAL_MACHINE\SOFTWARE\vandrel\kest\1.0.0')" \
    "$stored"
}

# The machine before each dpkg-reconfigure: the package installed with an
# address; sets before to the store's checksum.
installed_with_old_address() {
  forget_package
  preseed servidor.antigo.exemplo
  run_logged "install preseeded" dpkg -i "$package"
  before=$(md5sum <"$STORE_FILE")
}

# dpkg-reconfigure on a terminal, in Portuguese: readline shows the stored
# address in the answer's line, and Enter keeps it.
check_reconfigure_offers_stored() {
  local transcript=$work/reconfigure.txt before
  installed_with_old_address
  on_terminal "$transcript" "$QUESTION_PT servidor.antigo.exemplo" "" -- \
    "${terminal_env[@]}" dpkg-reconfigure kest
  expect_eq "dpkg-reconfigure answered with Enter: exit status" 0 "$?"
  if grep -q "$QUESTION_PT servidor.antigo.exemplo" "$transcript"; then
    pass "dpkg-reconfigure asks in Portuguese, offering the stored address"
  else
    fail "dpkg-reconfigure's question: $(cat "$transcript")"
  fi
  expect_eq "Enter keeps the store as it was" "$before" "$(md5sum <"$STORE_FILE")"
}

# dpkg-reconfigure on a terminal with the teletype frontend, which takes the
# line typed as the answer.
check_reconfigure() {  # typed address, expected status, expected stored address
  local transcript=$work/reconfigure.txt before
  installed_with_old_address
  on_terminal "$transcript" "$QUESTION_PT" "$1" -- "${terminal_env[@]}" DEBIAN_FRONTEND=teletype \
    dpkg-reconfigure kest
  expect_eq "dpkg-reconfigure answered '$1': exit status" "$2" "$?"
  expect_eq "dpkg-reconfigure answered '$1': stored" "$3" "$(stored_server "$reg")"
  if [ "$3" = servidor.antigo.exemplo ]; then
    expect_eq "the store is as it was" "$before" "$(md5sum <"$STORE_FILE")"
  fi
}

check_purge() {
  forget_package
  preseed servidor.preseed.exemplo
  run_logged "install preseeded" dpkg -i "$package"
  run_logged "remove" apt-get remove -y kest
  run_logged "purge after remove" apt-get purge -y kest
  expect_eq "purging forgets the answers (debconf-show kest)" "" "$(debconf-show kest 2>&1)"
  expect_eq "purging leaves the address in the store" servidor.preseed.exemplo "$(stored_server "$reg")"
}

check_preseeded servidor.preseed.exemplo
check_preseeded
check_preseeded "servidor-são-joão.exemplo.com.br"
check_preseeded "servidor.exemplo:8080 (sala  2)"
check_kept_without_asking
check_upgrade_from_package_without_question
check_refused_preseed
check_preseeded_as_vdr servidor.como.o.vdr.exemplo
store_without_address
for answer in '/?' '/?servidor' /HELP; do
  check_refused "$answer" "$REFUSED_BY_RULE não pode começar com /? nem ser /h ou /help (seria lido como um pedido de ajuda)."
done
check_refused "$(printf 'a\033]2;b')" "$REFUSED_BY_RULE contém um caractere de controle"
check_refused_line_break
check_whole_stored_value
check_reconfigure_offers_stored
check_reconfigure servidor.novo.exemplo 0 servidor.novo.exemplo
check_reconfigure "servidor.ç.exemplo" 0 servidor.ç.exemplo
check_reconfigure -novo 1 servidor.antigo.exemplo
check_purge
finish

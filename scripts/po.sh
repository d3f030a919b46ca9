#!/usr/bin/env bash
# The translators' files: po/pemi2.pot made afresh by xgettext from every source that marks
# our words (tr() in C++ and in the page's JavaScript) and from the desktop entry and the
# metainfo, and po/ja.po brought up to it by msgmerge (new texts come in untranslated, changed
# ones fuzzy, for a translator to finish). The manual pages' own, po/man/pemi2-man.pot and
# po/man/ja.po, po4a keeps up to the pages (po/man/po4a.cfg).
#   scripts/po.sh          remake the templates and merge them into each language's file
#   scripts/po.sh check    fail when a template is not what the sources make, or a
#                          language's file is incomplete, fuzzy or not what msgfmt --check takes
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
mode="${1:-update}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

sources() { git ls-files "$@" | xargs grep -l '\btr(' | sort; }
# The C++ sources' marked texts (the host's and pemi2-pi's), the page's (which scripts/web.sh
# gives the page), then the desktop entry's and the metainfo's, which the build merges with
# msgfmt --desktop and --xml (cmake/install.cmake).
make_template() {
  local common=(--from-code=UTF-8 --add-comments=TRANSLATORS: --package-name=pemi2
    --msgid-bugs-address="the pemi2 developers" --add-location=file -o "$1")
  sources 'host/*.cpp' 'host/*.h' 'tools/pemi2_pi/*.cpp' |
    xargs xgettext "${common[@]}" --language=C++ --keyword= --keyword=tr --flag=tr:1:no-c-format --sort-by-file
  sources 'host/web/*.js' | xargs xgettext "${common[@]}" --join-existing --language=JavaScript \
    --keyword= --keyword=tr --flag=tr:1:no-javascript-format --sort-by-file
  xgettext "${common[@]}" --join-existing --language=Desktop packaging/pemi2.desktop.in
  xgettext "${common[@]}" --join-existing packaging/pemi2.metainfo.xml.in
}
# A template without the time it was made, nor where its texts are: a text moved to another
# file is no new text to translate (scripts/po.sh brings the places up to date).
entries() { msgcat --no-location --sort-output "$1" | grep -v '^"POT-Creation-Date: '; }

# The manual pages' template, made by po4a in a scratch copy of what po4a.cfg reads (po4a
# remakes a template only when it is older than the pages).
make_man_template() {
  mkdir -p "$1/po/man" "$1/packaging"
  cp po/man/po4a.cfg po/man/*.po po/man/*.add "$1/po/man/"
  cp packaging/*.in "$1/packaging/"
  (cd "$1" && po4a --quiet --no-translations po/man/po4a.cfg)
}

make_template "$scratch/pemi2.pot"
if [[ "$mode" == update ]]; then
  cp "$scratch/pemi2.pot" po/pemi2.pot
  for po in po/*.po; do msgmerge --quiet --update --backup=none --no-fuzzy-matching "$po" po/pemi2.pot; done
  po4a --quiet --no-translations po/man/po4a.cfg
  exit 0
fi
[[ "$mode" == check ]] || { echo "usage: scripts/po.sh [check]" >&2; exit 2; }

failed=0
# The programs' catalogue takes the texts of host/'s C++ sources by patterns two folders deep
# (host/core/CMakeLists.txt): a source that marks texts deeper down would speak English.
deeper="$(sources 'host/*/*/*/*.cpp' 'host/*/*/*/*.h' || true)"
[[ -z "$deeper" ]] || {
  echo "texts marked below host/*/*/, which the programs' catalogue leaves out: $deeper" >&2
  failed=1
}
diff -q <(entries po/pemi2.pot) <(entries "$scratch/pemi2.pot") >/dev/null || {
  echo "po/pemi2.pot is not what the sources mark: run scripts/po.sh" >&2
  failed=1
}
for po in po/*.po; do
  msgfmt --check -o /dev/null "$po" || failed=1
  # Every text the sources mark is there, translated and not fuzzy.
  msgcmp "$po" "$scratch/pemi2.pot" || failed=1
  # And each translation has the blanks (%1, %2, ...) of its English, no more and no fewer.
  msgexec --input="$po" sh -c '
    blanks() { grep -o "%[1-9]" | sort | tr -d "\n"; }
    [ -z "$MSGEXEC_MSGID" ] && exit 0
    [ "$(printf %s "$MSGEXEC_MSGID" | blanks)" = "$(blanks)" ] && exit 0
    echo "'"$po"': the translation of \"$MSGEXEC_MSGID\" has other blanks" >&2
    exit 1' || failed=1
done
make_man_template "$scratch/man"
diff -q <(entries po/man/pemi2-man.pot) <(entries "$scratch/man/po/man/pemi2-man.pot") >/dev/null || {
  echo "po/man/pemi2-man.pot is not what the manual pages hold: run scripts/po.sh" >&2
  failed=1
}
# Every paragraph of the pages translated and not fuzzy: po4a makes no page that is not
# (--keep 100 in cmake/install.cmake).
for po in po/man/*.po; do
  msgfmt --check -o /dev/null "$po" || failed=1
  msgcmp "$po" "$scratch/man/po/man/pemi2-man.pot" || failed=1
done
exit "$failed"

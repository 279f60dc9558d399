#!/usr/bin/env bash
# Installs the build in a fresh prefix and checks what a user of the installed tree gets: only the public
# headers, each of which compiles on its own, and no member identifier (DISPID_...) from brindle.h; only the marked
# symbols exported, none of whose signatures names an internal type; the versioned library; and two
# consumer programs, one built with pkg-config and one with find_package(brindle), that run and find
# Entities.dat; and, when the build made the brindle command, the command with its bash completion and (when
# MAN_PAGE is 1, the build having found help2man) its manual page. The tree is moved after installing, so nothing
# may depend on the prefix it was installed to.
#
# usage: check_install.sh BUILD_DIR SOURCE_DIR CXX [MAN_PAGE]
set -euo pipefail
build=$1 source=$2 cxx=$3 man_page=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
prefix=$work/moved
libdir=$(dirname "$(find "$prefix" -name 'libbrindle.so' | head -n 1)")
[ -n "$libdir" ] || fail "no libbrindle.so installed"

# Headers: exactly brindle.h and the headers it includes, the member identifiers (which brindle.h leaves out), plus
# the forwarding headers at the paths that public headers had before they moved (each naming a public header), and
# no empty folders.
declare -A public=()
pending=(brindle/brindle.h brindle/members/MemberIds.h)
while [ ${#pending[@]} -gt 0 ]; do
  header=${pending[-1]}
  unset 'pending[-1]'
  [ -n "${public[$header]:-}" ] && continue
  [ -f "$prefix/include/$header" ] || fail "$header is included by a public header but not installed"
  public[$header]=1
  while IFS= read -r included; do pending+=("$included"); done < <(
    sed -n 's/^#include <\(brindle\/[^>]*\)>.*/\1/p' "$prefix/include/$header")
done
while IFS= read -r header; do
  relative=${header#"$prefix/include/"}
  [ -n "${public[$relative]:-}" ] && continue
  target=$(sed -n 's/^#include <\(brindle\/[^>]*\)>.*/\1/p' "$header")
  grep -q 'only forwards there' "$header" && [ -n "${public[$target]:-}" ] ||
    fail "$relative is installed but is neither included by brindle.h nor forwards to a header that is"
done < <(find "$prefix/include" -name '*.h' | sort)
for internal in NodeTable.h TextStore.h BlockPool.h EntityTable.h MarkupScanner.h MarkupWriter.h TreePass.h \
  TreeWalk.h BlockCache.h Files.h clsEnumator.h clsLookupList.h Access.h UserData.h ClassList.h MemberLists.h \
  LibraryKey.h TreeBuilder.h Tokenizer.h; do
  [ -z "$(find "$prefix/include" -name "$internal")" ] || fail "internal header $internal is installed"
done
[ -z "$(find "$prefix" -type d -empty)" ] || fail "empty folders installed: $(find "$prefix" -type d -empty)"
count=0
while IFS= read -r header; do
  echo "#include <${header#"$prefix/include/"}>" |
    "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - ||
    fail "${header#"$prefix/include/"} does not compile on its own"
  count=$((count + 1))
done < <(find "$prefix/include" -name '*.h' | sort)
echo "$count installed headers compile on their own (${#public[@]} public, the others forward)"
# A program that includes brindle.h gets no member identifier and none of the macros of the member tables; the
# identifiers come from their own header.
macros=$(echo '#include <brindle/brindle.h>' | "$cxx" -std=c++20 -dM -E -I"$prefix/include" -x c++ -)
if grep -E '^#define (DISPID_|BRINDLE_PUBLIC_CLASSES|BRINDLE_MEMBERS_)' <<< "$macros"; then
  fail "brindle.h defines member identifiers or member-table macros"
fi
macros=$(echo '#include <brindle/members/MemberIds.h>' | "$cxx" -dM -E -I"$prefix/include" -x c++ -)
grep -q '^#define DISPID_clsDocument_ElementCount ' <<< "$macros" ||
  fail "<brindle/members/MemberIds.h> defines no identifiers"

# Symbols: only the library's public API is exported: every symbol is the library's own, names a class or
# function that the installed headers declare, and names no internal type or function anywhere in its whole
# signature (its parameters too).
nm -DC --defined-only "$libdir/libbrindle.so" | cut -d' ' -f3- | sort -u > "$work/exports"
if grep -v -E '^((typeinfo|typeinfo name|vtable) for )?brindle::' "$work/exports"; then
  fail "symbols that are not the library's own are exported"
fi
while IFS= read -r name; do
  grep -rqw -- "$name" "$prefix/include" || fail "brindle::$name is exported but no installed header declares it"
done < <(sed -E 's/^((typeinfo|typeinfo name|vtable) for )?brindle::([A-Za-z0-9_]+).*/\3/' "$work/exports" | sort -u)
internal='NodeTable|NodeRecord|NodeUserData|TextArena|TextStore|RecordText|OwnedText|BlockPool|EntityTable|LibraryKey'
internal+='|TreeBuilder|Tokenizer|MarkupScanner|ScanHost|MarkupWriter|BlockCache|TrimBlockCache|clsLookupList'
internal+='|clsEnumator|ReadFileBytes|LibraryDirectory|DocumentAccess|ElementAccess|NodeListAccess|NamedNodeMapAccess'
internal+='|ParserAccess|UserDataList'
if grep -wE "$internal" "$work/exports"; then
  fail "exported symbols name internal types or functions"
fi
echo "$(wc -l < "$work/exports") symbols exported, all of the public API"
readelf -d "$libdir/libbrindle.so" | grep -q 'SONAME.*libbrindle\.so\.[0-9]' || fail "no versioned soname"
[ -f "$libdir/Entities.dat" ] || fail "Entities.dat is not installed beside the library"

# A consumer built with pkg-config.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[ "$(pkg-config --modversion brindle)" = "$(sed -n 's/^#define BRINDLE_VERSION_STRING "\(.*\)"/\1/p' \
  "$prefix/include/brindle/version.h")" ] || fail "brindle.pc and version.h disagree"
# shellcheck disable=SC2046 # the flags are meant to split into words
"$cxx" -o "$work/pc-consumer" "$source/tests/install/consumer/main.cpp" $(pkg-config --cflags --libs brindle) \
  -Wl,-rpath,"$(pkg-config --variable=libdir brindle)"
"$work/pc-consumer" || fail "the pkg-config consumer failed"

# A consumer built with find_package(brindle).
cmake -S "$source/tests/install/consumer" -B "$work/cmake-consumer" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-consumer" >/dev/null
"$work/cmake-consumer/consumer" || fail "the find_package consumer failed"

# The installed command, when it was built.
if [ -x "$prefix/bin/brindle" ]; then
  "$prefix/bin/brindle" --version | grep -q '^brindle [0-9]*\.[0-9]*\.[0-9]*$' || fail "brindle --version"
  echo '<p>a &amp; b</p>' > "$work/page.html"
  [ "$("$prefix/bin/brindle" text "$work/page.html")" = "a & b" ] || fail "the installed brindle command"
  completion=$prefix/share/bash-completion/completions/brindle
  [ -f "$completion" ] || fail "the bash completion is not installed"
  [ "$(bash -c 'source "$1" && complete -p brindle' - "$completion")" = "complete -F _brindle brindle" ] ||
    fail "the installed bash completion does not complete brindle"
  page=$prefix/share/man/man1/brindle.1
  if [ "$man_page" = 1 ]; then
    [ -s "$page" ] && grep -q '^\.SH NAME' "$page" || fail "the manual page is not installed, or has no NAME"
    if command -v man >/dev/null; then
      # Every command has its section, made from its help.
      text=$(MANWIDTH=80 man -l "$page" 2>/dev/null) || fail "man cannot read the installed manual page"
      for command in $("$prefix/bin/brindle" --help | awk '/^Subcommands:$/ { on = 1; next } on && /^$/ { exit }
                                                        on { print $1 }'); do
        grep -q "^BRINDLE ${command^^}\$" <<< "$text" || fail "the manual page has no section of brindle $command"
      done
    fi
  else
    [ ! -e "$page" ] || fail "a manual page is installed though the build made none"
  fi
fi
echo "the installed tree works"

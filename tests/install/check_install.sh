#!/usr/bin/env bash
# Installs the build in a fresh prefix and checks what a user of the installed tree gets: only the public
# headers, each of which compiles on its own; only the marked symbols exported; the versioned library; and two
# consumer programs, one built with pkg-config and one with find_package(brindle), that run and find
# Entities.dat. The tree is moved after installing, so nothing may depend on the prefix it was installed to.
#
# usage: check_install.sh BUILD_DIR SOURCE_DIR CXX
set -euo pipefail
build=$1 source=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
prefix=$work/moved
libdir=$(dirname "$(find "$prefix" -name 'libbrindle.so' | head -n 1)")
[ -n "$libdir" ] || fail "no libbrindle.so installed"

# Headers: the public ones only, and no empty folders.
for internal in MarkupScanner.h MarkupWriter.h TreePass.h TreeWalk.h BlockCache.h clsEnumator.h clsLookupList.h; do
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
echo "$count installed headers compile on their own"

# Symbols: hidden unless marked; the library carries its version in its soname.
if nm -DC --defined-only "$libdir/libbrindle.so" | grep -E 'MarkupScanner|MarkupWriter|BlockCache|clsLookupList'; then
  fail "internal symbols are exported"
fi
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
fi
echo "the installed tree works"

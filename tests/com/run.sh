#!/usr/bin/env bash
# The component under real clients: builds Brindle.dll with `cmake --preset windows`, registers it with regsvr32
# in a fresh Wine prefix, runs the VBScript and JScript suites with cscript and an early-bound C++ client built
# with mingw-w64 against the header widl makes, unregisters it and checks that creation then fails with 429.
# Installs what is missing (Debian packages). Prints one summary line per suite and a total; exits non-zero when
# any suite fails or prints no summary.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

need=()
command -v x86_64-w64-mingw32-g++ >/dev/null || need+=(g++-mingw-w64-x86-64)
command -v x86_64-w64-mingw32-windres >/dev/null || need+=(binutils-mingw-w64-x86-64)
command -v x86_64-w64-mingw32-widl >/dev/null || command -v widl >/dev/null || need+=(mingw-w64-tools)
command -v wine >/dev/null || need+=(wine)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
[ -f /usr/include/wine/wine/windows/oaidl.idl ] || need+=(libwine-dev)
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

echo "== Brindle.dll (cmake --preset windows)"
cmake --preset windows >/dev/null
cmake --build --preset windows

work=$root/build/windows/wine
rm -rf "$work"
mkdir -p "$work/prefix" "$work/out"
x86_64-w64-mingw32-g++ -std=c++17 -O1 -Wall -Werror -I"$root/build/windows/brindle/component" \
  tests/com/EarlyBound.cpp -o "$work/EarlyBound.exe" -static -lole32 -loleaut32 -luuid

# Wine's own settings: a prefix of our own, no Mono or Gecko, no debug chatter.
export WINEPREFIX=$work/prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# One server for the whole run; it touches only this prefix.
wineserver -p60
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# Runs one wine command with its output in the file $1. Never a pipe or $(...): Wine's background services keep
# the output of the call that started them open. Retried once when the client loses its server.
wine_to() {
  local out=$1 rc=0 attempt
  shift
  for attempt in 1 2; do
    rc=0
    timeout 180 wine "$@" >"$out" 2>&1 </dev/null || rc=$?
    grep -q "wine client error" "$out" || return $rc
    echo "wine client error (attempt $attempt)"
  done
  return $rc
}

# The Windows form of a path, without $(...) around a wine call.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

status=0
total_passed=0
total_failed=0
# Reads the suite's summary line from file $2 (named $1); a missing line counts as a failure.
summary() {
  local name=$1 file=$2 line p f
  line=$(tr -d '\r' <"$file" | grep -E "^$name: [0-9]+ passed, [0-9]+ failed$" | tail -n 1 || true)
  if [ -z "$line" ]; then
    echo "$name: no summary line (the script did not run to its end); its output:"
    tr -d '\r' <"$file" | grep -v -E '^[0-9a-f]{4}:(err|fixme|warn):' || true
    total_failed=$((total_failed + 1))
    status=1
    return
  fi
  tr -d '\r' <"$file" | grep '^FAIL' || true
  echo "$line"
  p=$(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed/\1/' <<<"$line")
  f=$(sed -E 's/.*: ([0-9]+) passed, ([0-9]+) failed/\2/' <<<"$line")
  total_passed=$((total_passed + p))
  total_failed=$((total_failed + f))
  [ "$f" -eq 0 ] || status=1
}

echo "== Wine prefix, registration"
wine_to "$work/start.log" cmd /c exit || true
dll=$(winpath "$root/build/windows/bin/Brindle.dll")
if ! wine_to "$work/register.log" regsvr32 /s "$dll"; then
  cat "$work/register.log"
  echo "regsvr32 failed"
  exit 1
fi

echo "== clients"
wine_to "$work/vbscript.log" cscript //nologo "$(winpath "$root/tests/com/Objects.vbs")" "$(winpath "$work/out")" || true
summary VBScript "$work/vbscript.log"
wine_to "$work/jscript.log" cscript //nologo "$(winpath "$root/tests/com/Objects.js")" || true
summary JScript "$work/jscript.log"
wine_to "$work/earlybound.log" "$work/EarlyBound.exe" || true
summary EarlyBound "$work/earlybound.log"

echo "== unregistration"
wine_to "$work/unregister.log" regsvr32 /s /u "$dll" || { cat "$work/unregister.log"; status=1; }
wine_to "$work/unregistered.log" cscript //nologo "$(winpath "$root/tests/com/Unregistered.vbs")" || true
summary Unregistered "$work/unregistered.log"

echo "com: $total_passed passed, $total_failed failed"
exit $status

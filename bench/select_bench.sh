#!/usr/bin/env bash
# The selector benchmark in one command: builds lexbor with its css and selectors modules through the peers'
# ../shared/peers/lexbor/build.sh (into $B, /tmp/brindle-peers by default, the folder run.sh uses; skipped when
# it is built already), configures the release-all preset with BRINDLE_LEXBOR_DIR=$B/lexbor-inst, builds
# select_bench and runs it; the options go to select_bench (see bench/README.md).
#
#   bash bench/select_bench.sh                        corpus (big and dir) and the deep and wide pages
#   bash bench/select_bench.sh --only corpus --rounds 3
set -euo pipefail
cd "$(dirname "$0")/.."
peers=${BRINDLE_PEERS_DIR:-$PWD/../shared/peers}
export B=${B:-/tmp/brindle-peers}
bash "$peers/lexbor/build.sh" >/dev/null || { echo "lexbor did not build: see $B/lexbor-cmake.log" >&2; exit 1; }
cmake --preset release-all -DBRINDLE_LEXBOR_DIR="$B/lexbor-inst" >/dev/null
cmake --build --preset release-all --target select_bench >&2
exec build/release-all/bin/select_bench "$@"

#!/usr/bin/env bash
# Builds hintor with its benchmarks and runs them, each on a display of its
# own (Xvfb with a window manager). Prints figures; checks nothing.
#   bench/run.sh [--runs N] [--tree DIR] [--scale DIVISOR]
# --scale divides every count of the tree, for a quick look; the figures that
# count are those of the full tree.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
index_options=()
while [ $# -gt 0 ]; do
  case "$1" in
  --runs) runs="$2"; shift 2 ;;
  --tree | --scale) index_options+=("$1" "$2"); shift 2 ;;
  *) echo "usage: bench/run.sh [--runs N] [--tree DIR] [--scale DIVISOR]" >&2; exit 1 ;;
  esac
done

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINTOR_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target hintor bench_index bench_startup bench_startup_floor bench_startup_gtk bench_startup_page \
  bench_long_session bench_docbase bench_man bench_symbols bench_fulltext_stage bench_fulltext bench_info bench_text_enter >/dev/null

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LANG=C.UTF-8 GDK_BACKEND=x11
# Every window indexes the text of its pages: into a scratch cache, never the user's.
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
export XDG_CACHE_HOME="$cache"
# Nor any other directory of the user's: WebKit keeps data per program name.
mkdir -p "$cache/home" "$cache/data" "$cache/config" "$cache/state"
export HOME="$cache/home" XDG_DATA_HOME="$cache/data" XDG_CONFIG_HOME="$cache/config" \
  XDG_STATE_HOME="$cache/state"
echo "commit $(git rev-parse --short HEAD) on $(nproc) CPUs (load average $(cut -d" " -f1-3 /proc/loadavg)), $(date -u "+%Y-%m-%d %H:%M UTC")"
tests/with-display.sh "$build/bench/bench_index" --runs "$runs" ${index_options[@]+"${index_options[@]}"}
# About a million rows, in a process of its own for the memory of its one window.
tests/with-display.sh "$build/bench/bench_index" --million ${index_options[@]+"${index_options[@]}"}
# The real binary with no options, as users start it: it indexes the machine's
# own documentation, which only begins once the window is shown.
tests/with-display.sh "$build/bench/bench_startup" $((runs * 2)) "$PWD/$build/hintor" \
  "$PWD/$build/bench/bench_startup_floor" "$PWD/$build/bench/bench_startup_gtk" \
  "$PWD/$build/bench/bench_startup_page"
tests/with-display.sh "$build/bench/bench_long_session"
"$build/bench/bench_docbase" --runs "$runs"
"$build/bench/bench_info" --runs "$runs"
tests/with-display.sh "$build/bench/bench_man" --runs "$runs"
"$build/bench/bench_symbols" --runs "$runs"
tests/with-display.sh "$build/bench/bench_fulltext_stage" "$cache/fulltext-stage"
# Enter in the Search tab over the index that the stage left there.
tests/with-display.sh "$build/bench/bench_text_enter" "$cache/fulltext-stage"
# The full-text engine alone: no window, no display.
"$build/bench/bench_fulltext"

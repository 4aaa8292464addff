#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one: first once over
# its seeds and kept regression inputs, then mutating for a bounded time.
#
#   fuzz/run.sh [-t SECONDS] [TARGET...]     default: 20 s, every fuzz_* target
#
# A crash or broken invariant fails the run; its input is left under
# build-fuzz/crashes/TARGET/. Keep it as a regression case by copying it
# into fuzz/regressions/TARGET/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
while getopts t: option; do
  case $option in
  t) seconds=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

scripts/install-deps.sh
build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINTOR_SANITIZE=ON -DHINTOR_FUZZ=ON -DHINTOR_WERROR=ON \
  -DHINTOR_TESTS=OFF -DHINTOR_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

fuzz_one() {
  local target=$1 binary=$build/fuzz/$1 log=$build/logs/$1.log
  local seeds=fuzz/corpus/$1 regressions=fuzz/regressions/$1
  local corpus=$build/corpus/$1 crashes=$build/crashes/$1/
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes" "$build/logs"
  local kept=()
  [ -d "$seeds" ] && kept+=("$seeds")
  [ -d "$regressions" ] && kept+=("$regressions")

  # Every kept input once, by name, so that a regression shows what it is.
  local inputs=()
  if [ ${#kept[@]} -gt 0 ]; then
    mapfile -t inputs < <(find "${kept[@]}" -type f ! -name '.*' | sort)
  fi
  if [ ${#inputs[@]} -gt 0 ] && ! "$binary" "${inputs[@]}" >"$log" 2>&1; then
    return 1
  fi
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes" "$corpus" "${kept[@]}" >>"$log" 2>&1
}

pids=()
for target in "${targets[@]}"; do
  [ -x "$build/fuzz/$target" ] || { echo "fuzz: no target $target" >&2; exit 2; }
  fuzz_one "$target" &
  pids+=($!)
done

passed=0
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$target.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $target passed (${runs:-0} inputs in ${seconds} s)"
    passed=$((passed + 1))
  else
    echo "fuzz: $target FAILED; its log, $build/logs/$target.log, ends:" >&2
    tail -n 40 "$build/logs/$target.log" >&2
    for crash in "$build/crashes/$target"/*; do
      [ -f "$crash" ] && echo "fuzz: keep the input: cp $crash fuzz/regressions/$target/" >&2
    done
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

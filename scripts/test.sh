#!/usr/bin/env bash
# Installs what is needed, builds hintor and runs its tests, in passes:
#   plain     the whole test suite, warnings as errors
#   sanitize  the whole test suite again under AddressSanitizer, LeakSanitizer
#             and UndefinedBehaviorSanitizer; any report fails it
#   tsan      the tests of the engine layers and of the worker layer under
#             ThreadSanitizer, without GTK or WebKit; any report fails it
#   fuzz      each libFuzzer target for a short bounded time (fuzz/run.sh)
# With arguments, runs only the passes named, in that order.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
passes=("$@")
[ ${#passes[@]} -gt 0 ] || passes=(plain sanitize tsan fuzz)

for pass in "${passes[@]}"; do
  case $pass in
  plain)
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINTOR_WERROR=ON
    cmake --build build-test -j"$jobs"
    # The suite runs with an empty home of its own: every test gives its
    # processes scratch XDG directories, and a file left in this home is a
    # test that wrote where a user's real files would be.
    home=$(mktemp -d)
    (cd build-test && env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
      HOME="$home" ctest --output-on-failure -j"$jobs")
    if [ -n "$(ls -A "$home")" ]; then
      echo "test.sh: the tests wrote into the home directory:" >&2
      (cd "$home" && find . -mindepth 1 | head -20) >&2
      exit 1
    fi
    rm -rf "$home"
    ;;
  sanitize)
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINTOR_SANITIZE=ON -DHINTOR_WERROR=ON \
      -DHINTOR_BENCH=OFF -DHINTOR_SANITIZE_FULL_STACKS=OFF
    cmake --build build-sanitize -j"$jobs"
    logs=$PWD/build-sanitize/test-logs
    rm -rf "$logs"
    mkdir -p "$logs"
    if ! (cd build-sanitize && HINTOR_TEST_LOG_DIR=$logs ctest --output-on-failure -j"$jobs"); then
      # The fast unwinder stops at the first library frame, so a library's
      # own leak through g_malloc looks like one of ours. A test whose every
      # case passed and whose only report is a leak is judged again with
      # whole allocation stacks, several times slower, where lsan.supp can
      # name the library frames and a leak of ours shows the program's frame.
      # Any other failure fails the pass here.
      leaks=()
      while IFS=: read -r _ name; do
        log=$logs/$name.log
        if [ -f "$log" ] && grep -q 'ERROR: LeakSanitizer' "$log" &&
          grep -q '^\[  PASSED  \]' "$log" && ! grep -q '^\[  FAILED  \]' "$log" &&
          ! grep -qE 'ERROR: AddressSanitizer|runtime error:' "$log"; then
          leaks+=("$name")
        else
          echo "test.sh: $name failed for a reason other than a leak report" >&2
          exit 1
        fi
      done <build-sanitize/Testing/Temporary/LastTestsFailed.log
      echo "test.sh: judging the leak reports of ${leaks[*]} again with whole allocation stacks" >&2
      cmake -S . -B build-sanitize -DHINTOR_SANITIZE_FULL_STACKS=ON >/dev/null
      pattern="^($(IFS='|'; echo "${leaks[*]}"))\$"
      (cd build-sanitize && ctest -R "$pattern" --output-on-failure -j"$jobs")
    fi
    ;;
  tsan)
    # Only the tests labelled tsan (tests/sanitizers/sanitizers.cmake), and
    # only what they need is built.
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHINTOR_TSAN=ON -DHINTOR_WERROR=ON \
      -DHINTOR_BENCH=OFF
    cmake --build build-tsan -j"$jobs" --target tsan_tests
    (cd build-tsan && ctest -L tsan --output-on-failure -j"$jobs")
    ;;
  fuzz)
    fuzz/run.sh
    ;;
  *)
    echo "test.sh: unknown pass '$pass' (plain, sanitize, tsan, fuzz)" >&2
    exit 2
    ;;
  esac
done

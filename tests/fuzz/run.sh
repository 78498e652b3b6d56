#!/bin/sh
# Runs every fuzz target of a fuzz build for a fixed time on a copy of its kept corpus.
#   tests/fuzz/run.sh <fuzz build dir> <seconds per target>
# The build is the sanitized tree of scripts/test-sanitizers (-DOPAC_SANITIZE=ON -DOPAC_FUZZ=ON). Exits non-zero
# when any target crashes, leaks, hangs or draws a sanitizer report, naming the target and the
# reproducer; the kept corpus is never changed (new inputs stay in the copy).
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 <fuzz build dir> <seconds per target>" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/tests/fuzz"
work="$build/fuzz-run"
targets="fuzz_json fuzz_release_check fuzz_display fuzz_digital_cache fuzz_epub_package fuzz_epub_archive fuzz_app_links"

export QT_QPA_PLATFORM=offscreen
# Reports with function names and lines.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
    symbolizer=$(command -v /usr/lib/llvm-19/bin/llvm-symbolizer llvm-symbolizer-19 llvm-symbolizer | head -n 1)
    [ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"
fi
# The same suppressions as the sanitized test run (each line there says why it is not ours).
supp="$here/../sanitizers"
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1:abort_on_error=1:symbolize=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp:${UBSAN_OPTIONS:-}"

failed=""
for target in $targets; do
    if [ ! -x "$bin/$target" ]; then
        echo "fuzz: $target is not built in $bin" >&2
        failed="$failed $target"
        continue
    fi
    rm -rf "$work/$target"
    mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
    cp "$here/corpus/$target/"* "$work/$target/corpus/" 2>/dev/null
    # These two go through Qt's event loop, sockets and files, whose caches grow on every input: a
    # leak check after each input would run on each one and slow them fifteen-fold. Their leaks are
    # found at exit; the other targets are checked after every input as well.
    case $target in
    fuzz_digital_cache | fuzz_app_links) leaks=-detect_leaks=0 ;;
    *) leaks=-detect_leaks=1 ;;
    esac
    log="$work/$target/log.txt"
    echo "fuzz: $target for ${seconds}s"
    (cd "$work/$target" && "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=16384 "$leaks" -print_final_stats=1 -artifact_prefix="$work/$target/artifacts/" \
        corpus >"$log" 2>&1)
    status=$?
    reproducer=$(ls "$work/$target/artifacts/" 2>/dev/null | head -n 1)
    if [ $status -ne 0 ] || [ -n "$reproducer" ] || grep -q "ERROR: \|runtime error:\|fuzz check failed" "$log"; then
        echo "fuzz: $target FAILED (exit $status)" >&2
        grep -m 20 "ERROR: \|SUMMARY: \|runtime error:\|fuzz check failed\|Test unit written" "$log" >&2
        if [ -n "$reproducer" ]; then
            echo "fuzz: reproducer $work/$target/artifacts/$reproducer" >&2
            echo "fuzz: run it with $bin/$target $work/$target/artifacts/$reproducer" >&2
        fi
        echo "fuzz: whole log $log" >&2
        failed="$failed $target"
    else
        grep "stat::number_of_executed_units\|Done " "$log" | tr '\n' ' '
        echo
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed" >&2
    exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding"

#!/usr/bin/env bash
# The two commands of the README.
#   tools/dev.sh run [server-url]   install, build, start the client
#   tools/dev.sh test               install, build, run every test
#   tools/dev.sh test --sanitize    the same under ASan+UBSan (build-sanitize/)
#   tools/dev.sh fuzz TARGET SECONDS [libFuzzer flags...]
#                                   build the libFuzzer targets with clang
#                                   (build-fuzz/) and run one for that long;
#                                   the flags go to libFuzzer after ours
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${QUARVEL_BUILD_DIR:-$here/build}"
jobs="$(nproc)"

setup_and_build() {
    bash tools/setup-debian.sh
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build_dir" -j "$jobs"
}

# tools/sanitize.supp holds the third-party leaks at exit, each with its reason.
export_sanitizer_options() {
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$here/tools/sanitize.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

cmd="${1:-}"
shift || true
case "$cmd" in
test)
    if [ "${1:-}" = "--sanitize" ]; then
        # ASan+UBSan in a build of its own.
        build_dir="${QUARVEL_BUILD_DIR:-$here/build-sanitize}"
        setup_and_build -DQUARVEL_WERROR=ON -DQUARVEL_TESTS=ON -DQUARVEL_BENCH=OFF -DQUARVEL_SANITIZE=ON
        export_sanitizer_options
    else
        setup_and_build -DQUARVEL_WERROR=ON -DQUARVEL_TESTS=ON
    fi
    export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
    export XDG_RUNTIME_DIR="$build_dir/xdg-runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # Each suite writes its cases' results here; old ones would be counted again.
    rm -rf "$build_dir/test-results" && mkdir -p "$build_dir/test-results"
    # ctest rewrites its list of failed tests only when a test fails: one
    # left from an earlier run would name failures this run does not have.
    rm -f "$build_dir/Testing/Temporary/LastTestsFailed.log"
    status=0
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" \
        --output-junit "$build_dir/ctest-junit.xml" || status=$?
    python3 tools/test_summary.py "$build_dir/ctest-junit.xml" "$build_dir/test-results" || status=1
    exit "$status"
    ;;
fuzz)
    target="${1:-}"
    seconds="${2:-}"
    shift 2 || true
    targets=()
    for source in fuzz/*_fuzz.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
    if [[ ! " ${targets[*]} " =~ " $target " ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
        echo "usage: tools/dev.sh fuzz TARGET SECONDS [libFuzzer flags...], TARGET one of: ${targets[*]}" >&2
        exit 2
    fi
    build_dir="${QUARVEL_BUILD_DIR:-$here/build-fuzz}"
    bash tools/setup-debian.sh
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DQUARVEL_FUZZ=ON -DQUARVEL_TESTS=OFF -DQUARVEL_BENCH=OFF
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
    # The run adds what it finds to a scratch copy: the seed corpus in fuzz/
    # changes only by hand. Crashing inputs are kept in fuzz-artifacts/.
    scratch="$(mktemp -d "${TMPDIR:-/tmp}/quarvel-$target.XXXXXX")"
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/corpus" "$build_dir/fuzz-artifacts/$target"
    cp -R "fuzz/corpus/$target/." "$scratch/corpus/"
    export_sanitizer_options
    # AddressSanitizer keeps 256 MB of freed memory from reuse by default:
    # with the toolkit's many small allocations that alone passes a memory
    # limit per input, which is meant for what the target itself holds.
    export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=32"
    export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$scratch/xdg-runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    # Real answers and core data files run to a megabyte. Flags given on
    # the command line come after these, so they can override them.
    "$build_dir/bin/$target" -max_len=1048576 -max_total_time="$seconds" \
        -artifact_prefix="$build_dir/fuzz-artifacts/$target/" "$@" "$scratch/corpus"
    ;;
run)
    bash tools/setup-debian.sh
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # Only what this command starts: the tests, benchmarks and fuzz replays
    # are the test command's.
    cmake --build "$build_dir" -j "$jobs" --target quarvel demo_server demo_data
    if [ "$#" -eq 0 ]; then
        # No server named: the demo server answers from tools/demo_world on
        # the client's default game address, and stops when the client ends.
        "$build_dir/bin/demo_server" --port 18080 &
        demo_pid=$!
        trap 'kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true' EXIT
        for _ in $(seq 50); do
            if ! kill -0 "$demo_pid" 2>/dev/null; then
                echo "The demo server did not start (is port 18080 in use?)." >&2
                exit 1
            fi
            if (exec 3<>/dev/tcp/127.0.0.1/18080) 2>/dev/null; then
                break
            fi
            sleep 0.1
        done
        echo "Demo world: log in with any account and password (for example demo / demo);" >&2
        echo "the account \"new\" is asked to create a role first." >&2
        set -- "http://127.0.0.1:18080/"
    fi
    status=0
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display found: starting the client under Xvfb (xvfb-run), where it is not seen." >&2
        echo "To run it headless instead: QT_QPA_PLATFORM=offscreen tools/dev.sh run" >&2
        xvfb-run -a "$build_dir/bin/quarvel" "$@" || status=$?
    else
        "$build_dir/bin/quarvel" "$@" || status=$?
    fi
    exit "$status"
    ;;
*)
    echo "usage: tools/dev.sh run [server-url] | tools/dev.sh test [--sanitize] | tools/dev.sh fuzz TARGET SECONDS [libFuzzer flags...]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# The two commands of the README.
#   tools/dev.sh run [server-url]   install, build, start the client
#   tools/dev.sh test               install, build, run every test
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

cmd="${1:-}"
shift || true
case "$cmd" in
test)
    setup_and_build -DQUARVEL_WERROR=ON -DQUARVEL_TESTS=ON
    export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
    export XDG_RUNTIME_DIR="$build_dir/xdg-runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
    ;;
run)
    setup_and_build
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display found: starting the client under Xvfb (xvfb-run). To run it headless instead," >&2
        echo "set QT_QPA_PLATFORM=offscreen." >&2
        exec xvfb-run -a "$build_dir/bin/quarvel" "$@"
    fi
    exec "$build_dir/bin/quarvel" "$@"
    ;;
*)
    echo "usage: tools/dev.sh run [server-url] | tools/dev.sh test" >&2
    exit 2
    ;;
esac

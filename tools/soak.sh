#!/usr/bin/env bash
# A long run of automatic map-boss fights that follows the client's resident
# memory.
#
#   tools/soak.sh [minutes] [sample-seconds]
#
# Runs the client from QUARVEL_BUILD_DIR (default build/) on an X server of
# its own against the demo server (tools/x_session.sh), enters as demo,
# opens the boss page of map 3, ticks "自动" and challenges the boss: every
# finished fight challenges again, and the chat poll runs beside it. For
# `minutes` (default 60) it samples the resident memory (VmRSS) every
# `sample-seconds` (default 60) and prints a line per sample with the fights
# and chat polls the demo server has answered so far; a fight loop that
# stalls (a message box, a failed request) is started again. At the end it
# prints the growth from the sample after the first five minutes (or the
# first sample, in a shorter run) to the last. Run by hand, in its own
# build directory when the tree is rebuilt meanwhile; not a test.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${QUARVEL_BUILD_DIR:-$here/build}"
minutes="${1:-60}"
every="${2:-60}"
scale=100

work_prefix=soak
# shellcheck source=tools/x_session.sh
source "$here/tools/x_session.sh"
enter_game_session

rss_kb() {
    awk '/^VmRSS:/ { print $2 }' "/proc/$client_pid/status" 2>/dev/null
}

served() {
    grep -c "$1" "$work/demo_server.log"
}

challenge() {
    close_stray_box
    click "$main" MainWindow 按钮_挑战BOSS
}

open_map_boss "$main"
click "$main" MainWindow 选择框_设置自动BOSS
challenge

start=$SECONDS
end=$((start + minutes * 60))
settled=$((start + (minutes > 5 ? 300 : 0)))
samples="$work/samples"
last_fights=0
stalled_since=$SECONDS
echo "soak: minute rss_kB fights chat_polls"
while :; do
    if ! kill -0 "$client_pid" 2>/dev/null; then
        fail "the client ended after $(((SECONDS - start) / 60)) minutes"
        break
    fi
    fights="$(served '^m=fight&a=fight$')"
    polls="$(served '^m=user&a=talk$')"
    line="$(awk -v s="$((SECONDS - start))" 'BEGIN { printf "%.1f", s / 60 }') $(rss_kb) $fights $polls"
    echo "soak: $line"
    if [ "$SECONDS" -ge "$settled" ]; then
        echo "$line" >>"$samples"
    fi
    [ "$SECONDS" -lt "$end" ] || break
    # A fight lasts seconds: a loop without a new fight for a minute stalled.
    if [ "$fights" -gt "$last_fights" ]; then
        last_fights="$fights"
        stalled_since=$SECONDS
    elif [ $((SECONDS - stalled_since)) -ge 60 ]; then
        echo "soak: no fight for a minute; challenging again" >&2
        challenge
        stalled_since=$SECONDS
    fi
    sleep "$every"
done
stop_client

if [ -s "$samples" ]; then
    awk 'NR == 1 { m0 = $1; r0 = $2; f0 = $3 } { m1 = $1; r1 = $2; f1 = $3 }
        END {
            printf "soak: from minute %s to %s: rss %d kB -> %d kB, %+d kB over %d fights", m0, m1, r0, r1, r1 - r0, f1 - f0
            if (f1 > f0) printf " (%+.2f kB a fight)", (r1 - r0) / (f1 - f0)
            printf "\n"
        }' "$samples"
fi
if [ "$failures" -gt 0 ]; then
    exit 1
fi

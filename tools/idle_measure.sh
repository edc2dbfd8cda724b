#!/usr/bin/env bash
# Processor time and wake-ups of the client while it idles, measured in one
# run: the idle main window (the bag page after entering) against idle
# hunting on the boss page of map 3.
#
#   tools/idle_measure.sh [seconds] [rounds]
#
# Runs the client from QUARVEL_BUILD_DIR (default build/; a Release build
# measures what players run) on an X server of its own against the demo
# server (tools/x_session.sh), logs in as demo and enters. Each round
# measures both states for `seconds` (default 30) after 3 s of settling:
# the processor time (user + system, from /proc/PID/stat, threads that
# ended included) as a share of one core, and the wake-ups (voluntary and
# involuntary context switches of every thread, from
# /proc/PID/task/*/status) per second. Prints one line per state and round
# and the medians with the ratio hunting / idle. A tool run by hand, not a
# test: its figures depend on the machine and its load.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${QUARVEL_BUILD_DIR:-$here/build}"
seconds="${1:-30}"
rounds="${2:-3}"
scale=100

work_prefix=idle_measure
# shellcheck source=tools/x_session.sh
source "$here/tools/x_session.sh"
enter_game_session

ticks="$(getconf CLK_TCK)"

# Processor ticks (user + system, ended threads included) of the client.
cpu_ticks() {
    # Fields after the command's closing parenthesis: utime is the 12th,
    # stime the 13th, cutime and cstime the 14th and 15th.
    local stat
    stat="$(cat "/proc/$client_pid/stat")" || return 1
    awk '{ print $12 + $13 + $14 + $15 }' <<<"${stat##*) }"
}

# Context switches of each thread the client has now: "thread count" lines.
switches() {
    local task
    for task in /proc/"$client_pid"/task/*; do
        awk -v t="${task##*/}" '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print t, n + 0 }' \
            "$task/status" 2>/dev/null
    done
}

# The switches since the first list: a thread that began meanwhile counts
# from 0; one that ended took its count along.
switches_since() {
    awk 'NR == FNR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' "$1" <(switches)
}

results="$work/results"
# Measures the client for `seconds`; appends "state cpu% wakeups/s".
measure() {
    local state="$1" c0 t0 c1 w t1
    sleep 3
    c0="$(cpu_ticks)" && switches >"$work/switches" && t0="$(date +%s.%N)" || return 1
    sleep "$seconds"
    c1="$(cpu_ticks)" && w="$(switches_since "$work/switches")" && t1="$(date +%s.%N)" || return 1
    awk -v s="$state" -v c="$((c1 - c0))" -v w="$w" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
        'BEGIN { t = t1 - t0; printf "%s %.2f %.1f\n", s, 100 * c / hz / t, w / t }' | tee -a "$results"
}

echo "idle_measure: state cpu%-of-one-core wakeups/s, $seconds s each"
for ((round = 1; round <= rounds; round++)); do
    click "$main" MainWindow 按钮2
    measure idle_main_window || { fail "the client ended"; break; }
    open_map_boss "$main"
    click "$main" MainWindow 按钮_开始挂机
    measure idle_hunting || { fail "the client ended"; break; }
    # Back to idle: stop hunting and return to the board.
    click "$main" MainWindow 按钮_开始挂机
    click "$main" MainWindow 按钮6
    close_stray_box
done
stop_client

awk '
    { cpu[$1] = cpu[$1] " " $2; wake[$1] = wake[$1] " " $3 }
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
        if (!("idle_main_window" in cpu) || !("idle_hunting" in cpu)) exit 1
        ci = median(cpu["idle_main_window"]); wi = median(wake["idle_main_window"])
        ch = median(cpu["idle_hunting"]); wh = median(wake["idle_hunting"])
        printf "idle_measure: medians: idle main window %.2f %% of a core, %.1f wake-ups/s\n", ci, wi
        printf "idle_measure: medians: idle hunting %.2f %% of a core, %.1f wake-ups/s\n", ch, wh
        printf "idle_measure: hunting / idle main window: processor %.2f, wake-ups %.2f\n", ch / (ci > 0 ? ci : 1e-9), wh / (wi > 0 ? wi : 1e-9)
    }' "$results" || fail "no complete round"

if [ "$failures" -gt 0 ]; then
    exit 1
fi

# The session the window tools share (sourced by tools/screens.sh,
# tools/idle_measure.sh and tools/soak.sh; not run on its own): an X server
# of its own (Xvfb) with a small window manager and tray (jwm), the demo
# server on a free port, the client from a throwaway copy of the build's
# bin/, and xdotool steps on the controls of the window definitions
# (core/forms). Every wait has a time limit.
#
# Before sourcing, set `here` (the repository) and `build_dir`; the caller
# picks `work_prefix` (the name of its scratch folder in /tmp). Calling
# `x_session_start` (or `x_demo_start`, then `x_display_start` for each
# screen) sets `work`, `DISPLAY`, `url` and `program`, and `scale` (the
# display percent the controls are placed at) is the caller's.

: "${work_prefix:=x_session}"

for tool in Xvfb jwm xdotool python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "$work_prefix: $tool is missing; run: bash tools/setup-debian.sh" >&2
        exit 1
    fi
done

work="$(mktemp -d "/tmp/$work_prefix.XXXXXX")"
pids=()
cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[i]}"
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() {
    echo "$work_prefix: $*" >&2
    failures=$((failures + 1))
}

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
    local seconds="$1"
    shift
    local end=$((SECONDS + seconds))
    until "$@" 2>/dev/null; do
        if [ "$SECONDS" -ge "$end" ]; then
            return 1
        fi
        sleep 0.2
    done
}

display_pids=()
# Xvfb with a screen of $1 (WIDTHxHEIGHT) and jwm on it; sets DISPLAY.
# Returns 1 when the X server does not start.
x_display_start() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    display_pids=($!)
    if ! wait_for 15 test -s "$work/display"; then
        echo "$work_prefix: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$work/display")"

    cat >"$work/jwmrc" <<'EOF'
<?xml version="1.0"?>
<JWM>
    <Tray x="0" y="-1" height="28" autohide="off">
        <TaskList maxwidth="220"/>
        <Dock/>
        <Clock format="%H:%M"/>
    </Tray>
    <FocusModel>click</FocusModel>
    <Desktops width="1" height="1"/>
</JWM>
EOF
    jwm -f "$work/jwmrc" >"$work/jwm.log" 2>&1 &
    pids+=($!)
    display_pids+=($!)
    wait_for 10 xdotool search --limit 1 --class jwm >/dev/null || sleep 1
}

# Stops the X server and the window manager of x_display_start.
x_display_stop() {
    local i pid
    for ((i = ${#display_pids[@]} - 1; i >= 0; i--)); do
        pid="${display_pids[i]}"
        kill "$pid" 2>/dev/null || true
        timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
    done
    display_pids=()
}

# Xvfb of $1 (WIDTHxHEIGHT), jwm, the demo server and the client's folder.
x_session_start() {
    x_display_start "$1" || exit 1
    x_demo_start
}

# The demo server on a free port and the client's throwaway folder; sets
# `url` and `program`.
x_demo_start() {
    local port="" candidate
    for candidate in $(seq 18190 18230); do
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
            port="$candidate"
            break
        fi
    done
    if [ -z "$port" ]; then
        echo "$work_prefix: no free port between 18190 and 18230" >&2
        exit 1
    fi
    "$build_dir/bin/demo_server" --port "$port" >"$work/demo_server.log" 2>&1 &
    pids+=($!)
    if ! wait_for 10 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"; then
        echo "$work_prefix: the demo server did not start:" >&2
        cat "$work/demo_server.log" >&2
        exit 1
    fi
    url="http://127.0.0.1:$port/"

    program="$work/program"
    mkdir -p "$program"
    # The help page's page program runs from beside the client.
    cp "$build_dir/bin/quarvel" "$build_dir/bin/quarvel_page" "$program/"
    cp -r "$build_dir/bin/data" "$program/"
    export XDG_RUNTIME_DIR="$work/xdg-runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    export SDL_AUDIODRIVER=dummy
    unset QT_QPA_PLATFORM
}

# The client's settings file at display percent $1 (read as GBK).
write_settings() {
    printf '[系统]\ndpi=%s\nurl=%s\n' "$1" "$url" | iconv -f UTF-8 -t GBK >"$program/pz.ini"
}

# Place of a control of a window definition (core/forms) at scale $3
# percent, relative to the window's client area: "left top width height";
# $4 and $5 override the control's own left and top (controls the client
# moves at run time).
place() {
    python3 - "$here/core/forms" "$@" <<'EOF'
import glob, json, sys
folder, window, name, scale = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
override = [int(v) for v in sys.argv[5:7]]
controls = {}
for path in sorted(glob.glob(folder + "/*.json")):
    with open(path, encoding="utf-8") as f:
        definition = json.load(f)
    if definition.get("window") == window:
        for c in definition["controls"]:
            controls[c["name"]] = c
x = scale / 100.0
c = controls[name]
left, top, width, height = c["place"]
if override:
    left, top = override
if c["kind"] == "picture_button":
    # Picture buttons keep their size, centred where the scaled one would be.
    left, top = int(x * left + (x * width - width) / 2), int(x * top + (x * height - height) / 2)
else:
    left, top, width, height = int(x * left), int(x * top), int(x * width), int(x * height)
parent = c.get("parent")
while parent:
    p = controls[parent]
    left += int(x * p["place"][0])
    top += int(x * p["place"][1])
    parent = p.get("parent")
print(left, top, width, height)
EOF
}

client_pid=""
# The visible window of the client whose caption matches $1.
find_window() {
    timeout 5 xdotool search --all --onlyvisible --pid "$client_pid" --name "$1" 2>/dev/null | tail -n1
}

wait_window() {
    local pattern="$1" seconds="${2:-20}" end=$((SECONDS + ${2:-20})) id=""
    while [ "$SECONDS" -lt "$end" ]; do
        id="$(find_window "$pattern")"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        if ! kill -0 "$client_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.3
    done
    return 1
}

# Clicks control $3 of window definition $2 in the X window $1 (optional
# left and top overrides as $4 $5), in its middle.
click() {
    local id="$1" window="$2" name="$3"
    shift 3
    local left top width height
    read -r left top width height <<<"$(place "$window" "$name" "$scale" "$@")"
    if [ -z "$height" ]; then
        fail "no control $name in $window"
        return 1
    fi
    click_at "$id" "$name" $((left + width / 2)) $((top + height / 2))
}

# Clicks at $3 $4 of the client area of the X window $1 ($2 names it).
click_at() {
    # Relative to the client area: the frame's size is the window manager's.
    timeout 5 xdotool mousemove --window "$1" "$3" "$4" click 1 || fail "could not click $2"
    sleep 0.6
}

# Types $4 into control $3 (optional left and top overrides as $5 $6).
type_into() {
    local id="$1" window="$2" name="$3" text="$4"
    shift 4
    click "$id" "$window" "$name" "$@" || return 1
    timeout 5 xdotool key ctrl+a BackSpace
    timeout 10 xdotool type --delay 30 "$text" || fail "could not type into $name"
}

start_client() {
    "$program/quarvel" "$url" >>"$work/client.log" 2>&1 &
    client_pid=$!
    pids+=("$client_pid")
}

stop_client() {
    if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
        kill "$client_pid" 2>/dev/null
        timeout 10 tail --pid="$client_pid" -f /dev/null 2>/dev/null || kill -9 "$client_pid" 2>/dev/null
    fi
    client_pid=""
}

# Answers the message box with its button $1.
answer_box() {
    local box
    box="$(wait_window '^信息框$' 10)" || { fail "no message box"; return 1; }
    timeout 5 xdotool windowraise "$box"
    click "$box" MessageBoxWindow "$1"
    if [ -n "$(find_window '^信息框$')" ]; then
        fail "the message box did not close on $1"
        close_stray_box
    fi
}

# A box that a step left open would block every later click: cancel it (in
# a notice the cancel button's place is empty, in a confirmation the
# notice's OK lies between the two buttons).
close_stray_box() {
    local box button
    for button in 按钮_取消 按钮_提示确定; do
        box="$(find_window '^信息框$')"
        [ -n "$box" ] || return 0
        # A click on its owner may have put it behind.
        timeout 5 xdotool windowraise "$box"
        click "$box" MessageBoxWindow "$button"
    done
}

login_as() {
    local login="$1" account="$2"
    type_into "$login" LoginWindow 编辑框1 "$account"
    type_into "$login" LoginWindow 编辑框2 "$account"
    click "$login" LoginWindow 按钮1
}

# Logs in as demo and enters with the zone's one role; prints the main
# window's id. The first chat poll's red envelope pop-up is closed.
enter_as_demo() {
    local login main
    login="$(wait_window . 30)" || return 1
    login_as "$login" demo
    sleep 2
    # The chooser centres its role buttons: one role stands at 154.
    click "$login" LoginWindow 按钮_选择角色 44 154
    main="$(wait_window '一区' 60)" || return 1
    sleep 3
    click "$main" MainWindow 图形按钮_VIP3
    echo "$main"
}

# The start of a measuring tool's run: the client of build_dir at display
# percent `scale`, entered as demo; sets `main`, the main window's id. Ends
# the script when the build lacks a part or the game is not entered.
enter_game_session() {
    if [ ! -x "$build_dir/bin/quarvel" ] || [ ! -x "$build_dir/bin/quarvel_page" ] ||
        [ ! -x "$build_dir/bin/demo_server" ] ||
        [ ! -d "$build_dir/bin/data" ]; then
        echo "$work_prefix: build quarvel, demo_server and demo_data in $build_dir first" >&2
        exit 1
    fi
    x_session_start 1600x1000
    write_settings "$scale"
    start_client
    if ! main="$(enter_as_demo)"; then
        echo "$work_prefix: the game was not entered" >&2
        exit 1
    fi
}

# From the main window $1 with the map board shown: the boss page of map 3
# (the board's third tile).
open_third_map() {
    local main="$1" left top
    read -r left top _ <<<"$(place MainWindow 动画框_地图 "$scale")"
    click_at "$main" "the third map" $((left + 455 * scale / 100)) $((top + 48 * scale / 100))
}

# From the main window $1: the map board, then the boss page of map 3.
open_map_boss() {
    click "$1" MainWindow 按钮_地图
    open_third_map "$1"
}

#!/usr/bin/env bash
# Pictures of the client's windows, as a player meets them, at 100 % and 150 %.
#
#   tools/screens.sh
#
# Starts the demo server on a port of its own and, for each scale, its own
# X server (Xvfb) on a screen that holds the main window at that scale
# (1600x1000 at 100 %, 2400x1500 at 150 %) with a small window manager with a
# taskbar and a tray (jwm), and the client from a throwaway copy of build/bin
# (the display scale is written into that copy's pz.ini; the developer's own
# pz.ini is untouched). Then it clicks through the windows with xdotool and
# writes one PNG per view into build/screens/. Needs no display of its own;
# every wait has a time limit. Run `tools/dev.sh test` (or `run`) once
# first: it installs the packages.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
build_dir="${QUARVEL_BUILD_DIR:-$here/build}"
out="$build_dir/screens"
# QUARVEL_SCREENS_SIZE (for example 1920x1080) sets one screen size for
# every scale instead.
screen_size="${QUARVEL_SCREENS_SIZE:-}"
scales="${QUARVEL_SCREENS_SCALES:-100 150}"

for tool in xprop import; do
    if ! command -v "$tool" >/dev/null; then
        echo "screens: $tool is missing; run: bash tools/setup-debian.sh" >&2
        exit 1
    fi
done

if [ ! -f "$build_dir/build.ninja" ]; then
    echo "screens: no build in $build_dir; run: bash tools/dev.sh test (or run) first" >&2
    exit 1
fi
timeout 1800 cmake --build "$build_dir" --target quarvel demo_server demo_data >/dev/null || {
    echo "screens: the client or the demo server does not build" >&2
    exit 1
}

work_prefix=screens
# shellcheck source=tools/x_session.sh
source "$here/tools/x_session.sh"
x_demo_start

rm -rf "$out"
mkdir -p "$out"

shot() {
    sleep "${2:-1}"
    timeout 15 import -display "$DISPLAY" -window root "$out/$1.png" || fail "no picture $1"
    echo "screens: $1 ($SECONDS s)"
}

# Whether the message box is open and active, and belongs to the X window $1
# for the window manager (WM_TRANSIENT_FOR), which keeps it above that one.
box_kept_above() {
    local owner="$1" box active transient_for
    box="$(find_window '^信息框$')"
    [ -n "$box" ] || return 1
    active="$(timeout 5 xdotool getactivewindow 2>/dev/null)"
    transient_for="$(timeout 5 xprop -id "$box" -notype WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*# *//p')"
    [ "$active" = "$box" ] && [ -n "$transient_for" ] && [ "$((transient_for))" = "$owner" ]
}


for scale in $scales; do
    # A screen that holds the main window at this scale, frame and taskbar
    # included: 1600x1000 at 100 %, scaled with the window.
    if ! x_display_start "${screen_size:-$((1600 * scale / 100))x$((1000 * scale / 100))}"; then
        failures=$((failures + 1))
        continue
    fi
    write_settings "$scale"
    tag="$scale"

    # Login, registration, password change.
    start_client
    if ! login="$(wait_window . 30)"; then
        fail "no login window at $scale %"
        stop_client
        x_display_stop
        continue
    fi
    shot "${tag}_01_login" 2
    click "$login" LoginWindow 按钮3
    shot "${tag}_02_register"
    type_into "$login" LoginWindow 编辑框4 visitor
    type_into "$login" LoginWindow 编辑框5 secret
    type_into "$login" LoginWindow 编辑框6 secret
    type_into "$login" LoginWindow 编辑框3 visitor@example.org
    click "$login" LoginWindow 按钮5
    shot "${tag}_03_message_box"
    answer_box 按钮_提示确定
    # A registration that succeeds has already brought the login view back
    # (a click on the registration's "返回" would land on "创建免费账号").
    click "$login" LoginWindow 按钮2
    shot "${tag}_04_password"
    click "$login" LoginWindow 按钮8

    # The game, as demo: the zone offers the one role 甲.
    login_as "$login" demo
    sleep 2
    shot "${tag}_05_role_choice"
    # The chooser centres its role buttons: one role stands at 154.
    click "$login" LoginWindow 按钮_选择角色 44 154
    if ! main="$(wait_window '一区' 60)"; then
        fail "the game was not entered at $scale %"
        shot "${tag}_06_no_game"
        stop_client
        x_display_stop
        continue
    fi
    # The first chat poll brings the demo's red envelope: its pop-up, closed
    # before the main window's shot.
    shot "${tag}_05a_red_envelope" 3
    click "$main" MainWindow 图形按钮_VIP3
    shot "${tag}_06_main" 1
    # The demo role stands at a rebirth's cap: the button opens its panel.
    click "$main" MainWindow 按钮7
    shot "${tag}_06a_rebirth_panel"
    click "$main" MainWindow 按钮107
    # The empty hero slot opens the creation frame.
    click "$main" MainWindow 按钮_职业2
    shot "${tag}_06b_hero_creation"
    click "$main" MainWindow 按钮8
    # The skill cards under the bag, then the internal skills beside them.
    shot "${tag}_06c_skills"
    click "$main" MainWindow 按钮_人物内功
    shot "${tag}_06d_internal_skills"
    click "$main" MainWindow 按钮_人物技能
    # A line typed into the right chat column reaches the demo server and
    # comes back with the next poll.
    said="$(grep -c "m=user&a=say" "$work/demo_server.log")"
    type_into "$main" MainWindow 编辑框_聊天发送 "hello from the screens" 997 594
    timeout 5 xdotool key Return
    shot "${tag}_07_chat" 2
    if [ "$(grep -c "m=user&a=say" "$work/demo_server.log")" -le "$said" ]; then
        fail "the chat line did not reach the demo server at $scale %"
    fi
    close_stray_box
    # A name in the chat opens that player's profile: the first chat line
    # is a demo player's, its "[name]" after the time stamp.
    looked="$(grep -c "m=user&a=look" "$work/demo_server.log")"
    read -r left top _ <<<"$(place MainWindow 超级编辑框_聊天 "$scale" 994 13)"
    click_at "$main" "a name in the chat" $((left + 66 * scale / 100)) $((top + 9 * scale / 100))
    shot "${tag}_08_profile"
    if [ "$(grep -c "m=user&a=look" "$work/demo_server.log")" -le "$looked" ]; then
        fail "a name in the chat opened no profile at $scale %"
    else
        # Its close button's place lies over other buttons while it is shut.
        # Opened from the chat it stands at (57, 87), not at its designed
        # (250, 87): the button is 193 to the left of its own place.
        click "$main" MainWindow 按钮176 -130 475
    fi
    close_stray_box
    click "$main" MainWindow 按钮_战斗统计
    shot "${tag}_09_drop_statistics"
    click "$main" MainWindow 按钮_战斗统计
    close_stray_box
    click "$main" MainWindow 按钮245
    shot "${tag}_10_confirm_box"
    answer_box 按钮_确定
    close_stray_box
    click "$main" MainWindow 按钮246
    shot "${tag}_11_zone_help"
    close_stray_box
    click "$main" MainWindow 按钮28
    shot "${tag}_12_settings"
    close_stray_box
    # The map board, then the boss page of map 3 (the board's third tile).
    click "$main" MainWindow 按钮_地图
    shot "${tag}_12a_map_board"
    open_third_map "$main"
    shot "${tag}_12b_map_boss"
    # Idle hunting on that map, then a boss fight while hunting; the demo's
    # fight answer carries no "guaji", so the fight ends idle and "返回" works.
    click "$main" MainWindow 按钮_开始挂机
    sleep 5
    shot "${tag}_12c_hunting"
    click "$main" MainWindow 按钮_挑战BOSS
    sleep 2
    shot "${tag}_12d_boss_fight"
    sleep 4
    click "$main" MainWindow 按钮6
    close_stray_box
    click "$main" MainWindow 按钮_帮助
    shot "${tag}_13_help_page" 2
    # The forge: mode 1 with its help text, then mode 4 with its own.
    click "$main" MainWindow 按钮33
    shot "${tag}_16_forge"
    click "$main" MainWindow 按钮55
    shot "${tag}_17_forge_mode_4"
    # The arena with the demo ladder, then a challenge of the first opponent
    # while it replays (ten lines at 500 ms).
    click "$main" MainWindow 按钮_竞技场
    shot "${tag}_18_arena" 2
    read -r left top _ <<<"$(place MainWindow 动画框_竞技场 "$scale")"
    click_at "$main" "the first opponent's 挑战" $((left + 53 * scale / 100)) $((top + 289 * scale / 100))
    shot "${tag}_19_arena_fight" 1
    sleep 5
    # The warehouse (page 1, then page 2 after 整理) and the gem page.
    click "$main" MainWindow 按钮2
    click "$main" MainWindow 按钮_仓库
    shot "${tag}_20_warehouse"
    click "$main" MainWindow 按钮_存取6
    click "$main" MainWindow 按钮173
    shot "${tag}_21_warehouse_tidied"
    click "$main" MainWindow 按钮_仓库
    click "$main" MainWindow 按钮_人物宝石
    shot "${tag}_22_gems"
    # Five-element cultivation: rows, radar and the running clock.
    click "$main" MainWindow 按钮_五行修炼
    shot "${tag}_23_five_elements" 2
    # The two realms (a fight replaying on the illusion realm) and the world boss.
    click "$main" MainWindow 按钮_幻境
    shot "${tag}_24_illusion_realm" 2
    click "$main" MainWindow 按钮_挑战幻境
    sleep 1
    shot "${tag}_24a_illusion_fight"
    sleep 2
    click "$main" MainWindow 按钮_秘境
    shot "${tag}_25_secret_realm" 2
    click "$main" MainWindow 按钮_世界BOSS
    shot "${tag}_26_world_boss" 2
    # The shop: the first tab with an icon's tooltip, the tab with the pack,
    # and a purchase's confirmation (the first slot's buy button).
    click "$main" MainWindow 按钮106
    read -r left top _ <<<"$(place MainWindow 动画框_商店 "$scale")"
    timeout 5 xdotool mousemove --window "$main" $((left + 34 * scale / 100)) $((top + 30 * scale / 100))
    shot "${tag}_27_shop"
    click "$main" MainWindow 按钮_金币商店2
    shot "${tag}_27a_shop_pack"
    click_at "$main" "the first buy button" $((left + 209 * scale / 100)) $((top + 58 * scale / 100))
    shot "${tag}_27b_shop_confirm"
    # A second click on the main window while the box is open (a double
    # click on 购买): the box stays on top and active.
    click_at "$main" "the first buy button again" $((left + 209 * scale / 100)) $((top + 58 * scale / 100))
    shot "${tag}_27c_shop_confirm_after_click"
    box_kept_above "$main" || fail "a click on the main window put the message box behind it at $scale %"
    close_stray_box
    # The legend tower on the role's floor (its own place claims), then the
    # top with its reward board and help.
    click "$main" MainWindow 按钮5
    shot "${tag}_28_legend_tower" 2
    click "$main" MainWindow 按钮247
    shot "${tag}_28a_legend_tower_top" 2
    # The guild: the info tab on opening, the members with one selected,
    # the applicants, and the list of all guilds.
    click "$main" MainWindow 按钮_行会按钮
    shot "${tag}_29_guild_info" 2
    click "$main" MainWindow 按钮_行会成员
    read -r left top _ <<<"$(place MainWindow 动画框_成员列表 "$scale")"
    click_at "$main" "the second member" $((left + 200 * scale / 100)) $((top + 74 * scale / 100))
    close_stray_box
    timeout 5 xdotool mousemove --window "$main" $((left + 200 * scale / 100)) $((top + 104 * scale / 100))
    shot "${tag}_29a_guild_members"
    click "$main" MainWindow 按钮_行会申请列表
    shot "${tag}_29b_guild_applicants"
    click "$main" MainWindow 按钮_行会列表
    read -r left top _ <<<"$(place MainWindow 动画框_行会列表 "$scale")"
    timeout 5 xdotool mousemove --window "$main" $((left + 300 * scale / 100)) $((top + 80 * scale / 100))
    click "$main" MainWindow 按钮_开始挂机1
    shot "${tag}_29c_guild_list"
    # The guild's warehouse with a tooltip, its skills, digging and log.
    click "$main" MainWindow 按钮_行会按钮
    click "$main" MainWindow 按钮_行会仓库
    read -r left top _ <<<"$(place MainWindow 动画框_行会仓库 "$scale")"
    click_at "$main" "the first warehouse cell" $((left + 21 * scale / 100)) $((top + 18 * scale / 100))
    timeout 5 xdotool mousemove --window "$main" $((left + 101 * scale / 100)) $((top + 18 * scale / 100))
    shot "${tag}_29d_guild_warehouse"
    click "$main" MainWindow 按钮_行会技能
    shot "${tag}_29e_guild_skills"
    click "$main" MainWindow 按钮_行会挖矿
    click "$main" MainWindow 按钮_开始挖矿
    shot "${tag}_29f_guild_digging" 3
    click "$main" MainWindow 按钮_开始挖矿
    click "$main" MainWindow 按钮_行会日志
    shot "${tag}_29g_guild_log"
    # The guild siege: the holder with the rewards' tooltip, one battle of
    # the battle log opened, the guild ranking.
    click "$main" MainWindow 按钮57
    read -r left top _ <<<"$(place MainWindow 动画框_Varnhold "$scale")"
    timeout 5 xdotool mousemove --window "$main" $((left + 29 * scale / 100)) $((top + 116 * scale / 100))
    shot "${tag}_30_guild_siege" 2
    click "$main" MainWindow 按钮61
    read -r left top _ <<<"$(place MainWindow 动画框_Varnhold战役 "$scale")"
    click_at "$main" "the first battle" $((left + 100 * scale / 100)) $((top + 49 * scale / 100))
    shot "${tag}_30a_siege_battle"
    click "$main" MainWindow 按钮80
    shot "${tag}_30b_siege_ranking"
    # The market with a listing's tooltip, the buy panel of the second
    # listing; the mailbox with mail 13 opened.
    click "$main" MainWindow 按钮82
    read -r left top _ <<<"$(place MainWindow 动画框_市场 "$scale")"
    timeout 5 xdotool mousemove --window "$main" $((left + 26 * scale / 100)) $((top + 25 * scale / 100))
    shot "${tag}_31_market"
    read -r left top _ <<<"$(place MainWindow 图片框16 "$scale")"
    click_at "$main" "the second listing's button" $((left + 703 * scale / 100)) $((top + 103 * scale / 100))
    shot "${tag}_31a_market_buy"
    click "$main" MainWindow 按钮98
    click "$main" MainWindow 按钮_邮箱
    click "$main" MainWindow 按钮72
    read -r left top _ <<<"$(place MainWindow 动画框_镖车格子1 "$scale")"
    click_at "$main" "mail 13" $((left + 100 * scale / 100)) $((top + 49 * scale / 100))
    shot "${tag}_32_mailbox"
    # Nobility, titles and achievements from the function buttons.
    click "$main" MainWindow 按钮_神兵图鉴1
    shot "${tag}_34_nobility" 2
    click "$main" MainWindow 按钮103
    shot "${tag}_35_titles"
    click "$main" MainWindow 按钮114
    shot "${tag}_36_achievements"
    # The city page with the demo's lords (the role holds the third city).
    click "$main" MainWindow 按钮4
    shot "${tag}_33_city_siege" 2
    # The picture book (category 1, then its second page), the weapon
    # collection book and the heavenly books of the character page.
    click "$main" MainWindow 按钮134
    shot "${tag}_37_atlas" 2
    click "$main" MainWindow 按钮213
    shot "${tag}_37a_atlas_page_2"
    click "$main" MainWindow 按钮_神兵图鉴
    shot "${tag}_38_weapon_collection" 2
    click "$main" MainWindow 按钮2
    click "$main" MainWindow 按钮_人物天书
    shot "${tag}_39_heavenly_books"
    # The cart escort (the role's cart arrived, robbed on its way; the list
    # of running carts), a robbery being replayed, then the boss home with
    # its fourth boss chosen.
    click "$main" MainWindow 按钮65
    shot "${tag}_40_escort" 2
    read -r left top _ <<<"$(place MainWindow 动画框_镖车格子 "$scale")"
    click_at "$main" "the first 劫镖" $((left + 228 * scale / 100)) $((top + 56 * scale / 100))
    shot "${tag}_40a_escort_robbery" 1
    sleep 2
    click "$main" MainWindow 按钮_boss之家
    read -r left top _ <<<"$(place MainWindow 动画框_镖车格子2 "$scale")"
    click_at "$main" "the fourth boss" $((left + 100 * scale / 100)) $((top + 150 * scale / 100))
    shot "${tag}_41_boss_home" 2
    # The recycle counter, the altar and the treasure wheel.
    click "$main" MainWindow 按钮185
    shot "${tag}_42_recycle"
    click "$main" MainWindow 按钮158
    shot "${tag}_43_altar" 2
    click "$main" MainWindow 按钮_行会按钮2
    shot "${tag}_44_treasure_wheel"
    # The hall of top equipment with the fee dialog of the role's own seat
    # 6; the red envelope's send panel.
    click "$main" MainWindow 按钮_极品殿堂
    shot "${tag}_45_top_hall"
    read -r left top _ <<<"$(place MainWindow 动画框_城池1 "$scale")"
    click_at "$main" "seat 6's 改价" $((left + 713 * scale / 100)) $((top + 299 * scale / 100))
    shot "${tag}_45a_top_hall_fee"
    click "$main" MainWindow 按钮242
    click "$main" MainWindow 按钮154
    shot "${tag}_46_send_envelope"
    click "$main" MainWindow 按钮155
    # The welfare page from the top bar's 每日福利, then each of its seven
    # picture buttons; the shop page with its gift-code box.
    click "$main" MainWindow 按钮16
    shot "${tag}_47_welfare_daily" 2
    for face in 图形按钮16:47a_welfare_red_bag 图形按钮17:47b_welfare_packs 图形按钮18:47c_welfare_promotion \
        图形按钮21:47d_welfare_recharge 图形按钮20:47e_welfare_member 图形按钮19:47f_welfare_gift_code; do
        click "$main" MainWindow "${face%%:*}"
        shot "${tag}_${face#*:}"
    done
    click "$main" MainWindow 按钮106
    shot "${tag}_47g_shop_gift_code"
    # The leaderboards beside the first player's profile, a row hovered;
    # then the title board.
    click "$main" MainWindow 按钮_排行榜
    read -r left top _ <<<"$(place MainWindow 动画框_排行榜 "$scale")"
    timeout 5 xdotool mousemove --window "$main" $((left + 200 * scale / 100)) $((top + 74 * scale / 100))
    shot "${tag}_48_leaderboards" 2
    click "$main" MainWindow 按钮_称谓排行榜
    shot "${tag}_48a_title_board"
    # Master and apprentice: the demo role's relation, the board of masters
    # and the help text.
    click "$main" MainWindow 按钮_师徒
    shot "${tag}_49_mentor" 2
    stop_client

    # Role creation, as new.
    start_client
    if login="$(wait_window . 30)"; then
        login_as "$login" new
        sleep 2
        shot "${tag}_14_role_creation"
        type_into "$login" LoginWindow 编辑框11 Lumi
        click "$login" LoginWindow 图形按钮2
        click "$login" LoginWindow 按钮9
        if wait_window 'Lumi' 30 >/dev/null; then
            shot "${tag}_15_new_role" 3
        else
            fail "the new role did not enter under its own name at $scale %"
            shot "${tag}_15_new_role"
        fi
    else
        fail "no login window for the new account at $scale %"
    fi
    stop_client
    x_display_stop
done

cp "$work/client.log" "$out/client.log" 2>/dev/null || true
cp "$work/demo_server.log" "$out/demo_server.log" 2>/dev/null || true
echo "screens: $(find "$out" -name '*.png' | wc -l) pictures in $out"
if [ "$failures" -gt 0 ]; then
    echo "screens: $failures step(s) failed (see above)" >&2
    exit 1
fi

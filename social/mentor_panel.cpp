/*
 * Runs the mentor page around one round trip: load() asks the server for the bond, then shows
 * either the form for naming a partner or the record of both sides. Binding, claiming and
 * dissolving send their own request and go back through load(), so the page is redrawn from the
 * server's answer and not from local guesses. setup() places the frames and creates the board rows
 * that load_board() later fills. The handlers bound at the end all work on the one shared panel.
 */
#include "social/mentor_panel.h"

#include "core/display_scale.h"
#include "core/game_request.h"
#include "core/help.h"
#include "core/json_value.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/saturate.h"
#include "core/services/character.h"
#include "core/text_format.h"
#include "platform/controls.h"
#include "platform/event.h"
#include "platform/handler_registry.h"
#include "platform/text_number.h"
#include "social/main_controls.h"

namespace social {
namespace {

using core::dpi_scale;

constexpr int kMentorPage = 23;
constexpr int kHelpTopic = 33;
constexpr std::string_view kNameBox = "编辑框_数量3";
// The labels load() blanks when there is no bond. They are found by text, so a name changed here
// must also change where load() fills it.
constexpr std::string_view kRecordLabels[] = {"标签_师父名字", "标签_师父等级", "标签_师父会员等级",
                                              "标签_师父ID",   "标签_师父职业", "标签_师父最后离线时间",
                                              "标签_徒弟名字", "标签_徒弟等级", "标签_徒弟会员等级",
                                              "标签_徒弟ID",   "标签_徒弟职业", "标签_徒弟最后离线时间"};

std::string tier_of(const core::JsonValue& record) {
    return membership_tier_text(record.member("vip").as_int64(), record.member("vipdate").as_text());
}

// Logs a non-empty "t" of an answer on the action channel; true when one
// was logged.
bool log_answer_text(const core::JsonValue& answer) {
    if (answer.is_null()) {
        return false;
    }
    const std::string text = answer.member("t").as_text();
    if (text.empty()) {
        return false;
    }
    core::log_message(text, core::kHintChannel);
    return true;
}

} // namespace

// The vip number counts only when vipdate is exactly "终身". With any other date, or a vip outside
// 1-3, the ordinary player text is returned, so vip 2 with a calendar date gives the same text as
// vip 0.
std::string membership_tier_text(std::int64_t vip, std::string_view vipdate) {
    if (vipdate == "终身") {
        switch (vip) {
        case 1:
            return "终身会员(小龙珠)";
        case 2:
            return "终身超级会员(大龙珠)";
        case 3:
            return "终身至尊会员(至尊龙珠)";
        default:
            break;
        }
    }
    return "普通玩家(非会员)";
}

MentorPanel& mentor_panel() {
    static MentorPanel panel;
    return panel;
}

void reset_mentor_panel() {
    // Assigns over the existing object, so the references held by the bound handlers stay valid
    // while the members return to their initial values.
    mentor_panel() = MentorPanel{};
}

void MentorPanel::setup() {
    // The message board is not offered on this page.
    const platform::Control board = main_control("外形框70");
    board.move(dpi_scale(8), dpi_scale(236));
    board.set_visible(false);
    main_control("按钮138").set_visible(false);
    const platform::Control form = main_control("外形框68");
    form.move(dpi_scale(8), dpi_scale(8));
    // Starts in the same state load() shows without a bond: frame 68 visible, frame 67 hidden.
    form.set_visible(true);
    main_control("外形框67").set_visible(false);
    const platform::SpriteCanvas canvas(main_control("动画框9"));
    // Rows lie 47 apart before scaling: row 3 is at y 102.
    for (int i = 1; i <= kRows; ++i) {
        m_rows.at(static_cast<std::size_t>(i - 1))
            .create(core::board_mentor, canvas, i, dpi_scale(8), dpi_scale(47 * (i - 1) + 8));
    }
}

void MentorPanel::load() {
    // The flag is set before the topic is fetched, so the help is asked for once per panel state,
    // whatever comes back; a reset allows it again.
    if (!m_help_loaded) {
        m_help_loaded = true;
        const std::string help = core::show_help_topic(kHelpTopic, false);
        core::show_tagged_text(platform::RichTextBox(main_control("超级编辑框_师徒帮助")), help,
                               core::rtf_prologue());
    }
    load_board();
    const core::JsonValue answer = core::send_game_request(core::GameRequest("st", "load").text());
    const core::JsonValue master = answer.member("sf");
    const core::JsonValue apprentice = answer.member("td");
    // The "td" record alone decides whether a bond exists; "sf" is not tested. Without one the
    // activity goes back to 0 too, or the bar would keep the value of an ended bond.
    if (apprentice.is_null()) {
        main_control("外形框67").set_visible(false);
        main_control("外形框68").set_visible(true);
        for (std::string_view label : kRecordLabels) {
            set_label(label, {});
        }
        set_box_text(kNameBox, {});
        m_activity = 0;
        show_activity();
        return;
    }
    main_control("外形框67").set_visible(true);
    main_control("外形框68").set_visible(false);
    set_label("标签_师父名字", master.member("name").as_text());
    set_label("标签_师父等级", core::record_level_text(master));
    set_label("标签_师父会员等级", tier_of(master));
    // The ids are crossed: the master's comes from the apprentice's record ("sfuser"), and the
    // apprentice's from the master's ("tduser").
    set_label("标签_师父ID", apprentice.member("sfuser").as_text());
    set_label("标签_师父职业", master.member("csnum").as_text());
    set_label("标签_师父最后离线时间", master.member("signdate").as_text());
    m_activity = master.member("exp").as_int64();
    show_activity();
    set_label("标签_徒弟名字", apprentice.member("name").as_text());
    set_label("标签_徒弟等级", core::record_level_text(apprentice));
    set_label("标签_徒弟会员等级", tier_of(apprentice));
    set_label("标签_徒弟ID", master.member("tduser").as_text());
    // Despite the label's name, it receives the "indate" of the record, the same text as 标签_贡献值28
    // below.
    set_label("标签_徒弟职业", apprentice.member("indate").as_text());
    set_label("标签_徒弟最后离线时间", apprentice.member("signdate").as_text());
    set_label("标签_贡献值28", apprentice.member("indate").as_text());
    const bool master_side = core::user_data().member("lvl").as_int64() >= 80;
    set_label("标签_师徒信息", master_side ? "你当前的徒弟是：" : "你当前的师傅是：");
    // Copies the partner's name from a label filled above, so this must stay after those calls. At
    // level 80 and up the player counts as the master and sees the apprentice's name; below that,
    // the master's.
    set_label("标签_贡献值27",
              platform::Label(main_control(master_side ? "标签_徒弟名字" : "标签_师父名字")).caption());
}

void MentorPanel::show_activity() {
    // The text shows a tenth of the activity, rounded down, while the bar takes the raw value: 437
    // reads "43/100" and sets the bar to 437.
    set_label("透明标签_经验3", platform::int64_to_text(m_activity / 10) + "/100");
    platform::ProgressBar(main_control("进度条1")).set_value(core::clamp_to_int(m_activity));
}

void MentorPanel::bind() {
    const std::string name = box_text(kNameBox);
    if (name.empty()) {
        core::log_message("请输入对方名字。", core::kInfoChannel);
        return;
    }
    const core::JsonValue user = core::user_data();
    // Level 60 with "met" 0 sends "setsf". Level 61, or a lower level with "met" not 0, sends
    // "settd".
    const bool asks_for_master = user.member("lvl").as_int64() <= 60 && user.member("met").as_int64() == 0;
    // The name is typed: encoded, so it cannot add fields of its own.
    const core::JsonValue answer = core::send_game_request(
        core::GameRequest("st", asks_for_master ? "setsf" : "settd").typed("name", name).text());
    // Any text in the answer causes a reload, a refusal as much as a success; an answer without
    // text leaves the page and the typed name as they are.
    if (log_answer_text(answer)) {
        load();
    }
}

void MentorPanel::claim_daily_exp() {
    if (log_answer_text(core::send_game_request(core::GameRequest("st", "getexp").text()))) {
        load();
    }
}

void MentorPanel::dissolve() {
    log_answer_text(core::send_game_request(core::GameRequest("st", "fs").text()));
    // Reloads whether or not the answer carried a text, unlike bind() and claim_daily_exp().
    load();
}

void MentorPanel::load_board() {
    // The core:: prefix is needed, as the plain name would find this method itself. When the call
    // returns false the rows keep what they show.
    if (core::load_board(m_board_cache, core::BoardType::masters)) {
        for (int i = 1; i <= kRows; ++i) {
            m_rows.at(static_cast<std::size_t>(i - 1)).fill(m_board_cache.list.element(i));
        }
    }
}

// Setter and getter in one: with set false, value is ignored and the stored maximum is returned.
std::int64_t MentorPanel::board_maximum(std::int64_t value, bool set) {
    if (set) {
        m_board_maximum = value;
    }
    return m_board_maximum;
}

void MentorPanel::click_rows(int x, int y) {
    for (const core::RankingRowSprite& row : m_rows) {
        if (row.click(x, y) > 0) {
            return;
        }
    }
}

void bind_mentor_handlers() {
    using platform::bind_handler;
    const std::string_view window = core::kMainWindowName;
    // The lambdas outlive this function, which is fine because the reference names the static
    // panel and not a local object.
    MentorPanel& panel = mentor_panel();
    bind_handler(window, "open_mentor_page", [&panel] {
        core::show_main_tab(kMentorPage);
        panel.load();
    });
    bind_handler(window, "bind_mentor", [&panel] { panel.bind(); });
    bind_handler(window, "claim_mentor_exp", [&panel] { panel.claim_daily_exp(); });
    bind_handler(window, "dissolve_mentor", [&panel] {
        // The request goes out only after the player confirms; dissolve() itself does not ask.
        if (core::show_message_dialog("确定解除师徒关系？", core::message_confirmation)) {
            panel.dissolve();
        }
    });
    bind_handler(window, "on_mentor_board_click",
                 [&panel](const platform::Event& event) { panel.click_rows(event.x, event.y); });
}

} // namespace social

/*
 * Draws one skill entry onto copied template controls and sends the skill's upgrade request when
 * its button is pressed. The card number decides the style once, in create, and that choice steers
 * where the controls go, how the need is computed and what the bar measures. Control runs create,
 * then show for each new entry, then press, which relies on the button caption, entry id and
 * breakthrough level that show left behind. The answer to a press goes back through the shared
 * section handling instead of being drawn here. The guild cards live in one static array reached
 * by card number.
 */
#include "character/skill_card.h"

#include "character/user_record.h"
#include "core/control_copy.h"
#include "core/core_data.h"
#include "core/display_scale.h"
#include "core/fight_state.h"
#include "core/game_request.h"
#include "core/main_tabs.h"
#include "core/message_box.h"
#include "core/message_log.h"
#include "core/package_numbers.h"
#include "core/resource_pack.h"
#include "core/saturate.h"
#include "core/services/social.h"
#include "platform/text_number.h"
#include "platform/window.h"

#include <array>

namespace character {
namespace {

// Doubles as state: show writes this caption on the button and press compares against it to choose
// the request, so both must use the same constant.
constexpr const char* kBreakthrough = "突破";

// Control names of one card style; create copies the named controls and shifts them to the card's
// place.
struct Templates {
    const char* icon;
    const char* name;
    const char* bar;
    const char* level;
    const char* button;
    const char* experience; // personal only
    const char* tp;
};

constexpr Templates kPersonal{"图片框_技能_图标", "标签_技能_名称", "进度条_技能_进度", "标签_技能_标签",
                              "按钮_技能_按钮",   "透明标签_经验1", "透明标签_经验2"};
// The guild style has no experience or tp text. Its two null names must not reach copy_at, which
// is why create reads them for personal cards only.
constexpr Templates kGuild{"图片框_技能_图标1",
                           "标签_技能_名称1",
                           "进度条_技能_进度1",
                           "标签_技能_标签1",
                           "按钮_行会技能按钮1",
                           nullptr,
                           nullptr};

// A template absent from the window yields an empty control, so the rest of the card is still
// built.
platform::Control copy_at(const platform::Window& window, const char* name, int x, int y) {
    if (!window.has_control(name)) {
        return {};
    }
    return core::place_template_copy(window.control(name), x, y);
}

std::string text(std::int64_t value) {
    return platform::int64_to_text(value);
}

// Share of the need in percent, cut to a whole number: 40025 of 80050 gives 50. A need of zero or
// less gives 0, which also keeps the division away from zero.
int bar_position(double value, double need) {
    if (need <= 0) {
        return 0;
    }
    return core::saturate<int>(value / need * 100);
}

// Built on first use and kept for the whole run, so pointers from guild_skill_card stay valid even
// across a reset.
std::array<SkillCard, 20>& guild_cards() {
    static std::array<SkillCard, 20> cards;
    return cards;
}

} // namespace

// Met 19 gives a cap of 40, met 20 gives (20 - 19) * 10 + 40 = 50 and met 25 gives 100. The test
// is for equality, so a level beyond the cap does not count as being at it.
bool skill_at_cap(std::int64_t lvl, std::int64_t met) {
    if (met < 20) {
        return lvl == 40;
    }
    return lvl == core::saturate<std::int64_t>((static_cast<double>(met) - 19) * 10 + 40);
}

// Below the cap the caption offers a level-up. At the cap, rebirths are compared with met - tp:
// with met 5 and tp 2, 4 rebirths exceed 3 and give the reset caption, while 3 rebirths give the
// breakthrough one.
std::string skill_caption(std::int64_t lvl, std::int64_t met, std::int64_t tp, std::int64_t rebirths) {
    if (!skill_at_cap(lvl, met)) {
        return "升级";
    }
    // met − tp held in doubles: two far-off server numbers must not wrap.
    return static_cast<double>(rebirths) > static_cast<double>(met) - static_cast<double>(tp) ? "重置"
                                                                                              : kBreakthrough;
}

// Skill numbers are 1-based positions in the table. The range check comes before the narrowing
// cast, so the cast sees only a position the table holds.
core::JsonValue skill_definition(std::int64_t skillid) {
    const core::JsonValue& table = core::core_data_tables().skill_table;
    if (skillid < 1 || skillid > table.count()) {
        return {};
    }
    return table.element(static_cast<std::int32_t>(skillid));
}

void SkillCard::create(int index, int x, int y) {
    // Must be set before the first personal() call below, since the style follows from the index.
    m_index = index;
    m_x = x;
    m_y = y;
    const platform::Window window = platform::find_window(core::kMainWindowName);
    // Scales the offsets inside the card only; x and y arrive scaled and must not be scaled again.
    const auto d = [](int v) { return core::dpi_scale(v); };
    const Templates& t = personal() ? kPersonal : kGuild;
    m_icon = platform::PictureBox(copy_at(window, t.icon, x, y + (personal() ? d(1) : 0)));
    m_name = platform::Label(copy_at(window, t.name, x + d(38), y));
    m_bar = platform::ProgressBar(copy_at(window, t.bar, x + d(38), y + d(personal() ? 18 : 20)));
    if (personal()) {
        m_experience = platform::Label(copy_at(window, t.experience, x + d(41), y + d(18)));
        m_tp = platform::Label(copy_at(window, t.tp, x + d(136), y + d(18)));
    }
    m_level = platform::Label(copy_at(window, t.level, x + d(124), y));
    m_button = platform::Button(copy_at(window, t.button, x + d(personal() ? 208 : 205), y + d(4)));
    // The personal button handler reads this tag back as the card number. On guild cards show
    // later replaces it with the entry id.
    m_button.set_tag(text(index));
}

// Needs create first, because the style and the controls come from there. Both branches set m_need
// and value, which the bar at the end divides.
void SkillCard::show(const core::JsonValue& entry) {
    m_entry = entry.copy();
    const std::int64_t skillid = entry.member("skillid").as_int64();
    m_definition = skill_definition(skillid);
    const std::int64_t lvl = entry.member("lvl").as_int64();
    m_entry_id = core::saturate<int>(static_cast<double>(entry.member("id").as_int64()));
    const std::string name = m_definition.member("name").as_text();
    double value = 0;
    if (personal()) {
        const double level = static_cast<double>(lvl);
        // Level 40 needs 50 * 40 * 40 + 50 = 80050. The product is formed in double so that a huge
        // level cannot overflow the integer type.
        m_need = core::saturate<std::int64_t>(50 * level * level + 50);
        const std::int64_t met = entry.member("met").as_int64();
        const std::int64_t tp = entry.member("tp").as_int64();
        const std::int64_t exp = entry.member("exp").as_int64();
        m_name.set_caption(name + "(" + text(met) + ")");
        m_experience.set_caption(text(exp) + "/" + text(m_need));
        m_level.set_caption("Lv." + text(lvl));
        m_tp.set_caption("TP:" + text(tp));
        const std::string caption = skill_caption(lvl, met, tp, stored_int("met"));
        if (caption == kBreakthrough) {
            // Refreshed only with the breakthrough caption, the one case in which press quotes it.
            m_next_breakthrough = core::saturate<std::int64_t>(static_cast<double>(tp) + 1);
        }
        m_button.set_caption(caption);
        value = static_cast<double>(exp);
    } else {
        // From here on the guild button's tag carries the entry id, not the card number.
        m_button.set_tag(text(m_entry_id));
        const std::int64_t supplies = core::social_services().guild_panel.supplies(0, false);
        m_name.set_caption(name + "(Lv" + text(lvl) + ")");
        const double next = static_cast<double>(lvl) + 1;
        // Cards 11 to 20 cost 250000 times the square of the next level, cards 21 to 30 cost 20000
        // times it. At level 9 that is 100 * 250000 = 25000000, which the next line divides by
        // 10000 to show 2500 and a W.
        m_need = core::saturate<std::int64_t>(next * next * (m_index <= 20 ? 250000 : 20000));
        m_level.set_caption(platform::double_to_text(static_cast<double>(m_need) / 10000) + "W");
        value = static_cast<double>(supplies);
    }
    // A definition without a picture leaves the icon empty rather than
    // asking the package for an entry that cannot exist.
    const std::int64_t picture = m_definition.member("picture").as_int64();
    m_icon.set_picture(picture >= 1 ? core::load_pack_resource(picture, core::kSkillPackage) : std::string(),
                       core::sprite_zoom());
    m_bar.set_value(bar_position(value, static_cast<double>(m_need)));
}

// The caption picks the request: the breakthrough one asks for confirmation and ignores num, while
// other captions send a level-up with num as the count.
void SkillCard::press(int num) {
    core::JsonValue answer;
    if (m_button.caption() == kBreakthrough) {
        // Only a breakthrough is held back by a running fight; level-ups go through.
        if (core::is_fight_running()) {
            core::log_message("战斗结束后再点。", core::kHintChannel);
            return;
        }
        const std::string question = "确定突破么？当前预突破到第" + text(m_next_breakthrough) +
                                     "级，需要消耗 技能突破内丹*10 商城里可以购买！";
        if (!core::show_message_dialog(question, core::message_confirmation)) {
            return;
        }
        answer = core::send_game_request(
            core::GameRequest("skill", "tp").field("num", 10000).field("id", m_entry_id).text());
    } else {
        answer = core::send_game_request(
            core::GameRequest("skill", "lvup").field("id", m_entry_id).field("num", num).text());
    }
    // Without an answer nothing is applied or logged, and the card keeps what it shows.
    if (answer.is_null()) {
        return;
    }
    core::apply_answer_sections(answer);
    // Logged even when empty, unlike most actions.
    core::log_message(answer.member("t").as_text(), core::kInfoChannel);
}

SkillCard* guild_skill_card(int index) {
    // Index 11 is slot 0 and index 30 is slot 19; the check keeps the subtraction below from
    // leaving the array.
    if (index < 11 || index > 30) {
        return nullptr;
    }
    return &guild_cards()[static_cast<std::size_t>(index - 11)];
}

// Replaces the cards in place. A fresh card has index 0 and so counts as personal until create
// gives it its guild number again.
void reset_guild_skill_cards() {
    guild_cards() = {};
}

} // namespace character

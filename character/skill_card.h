#pragma once
// One skill card: copies of the template controls of its style showing one
// skill entry. Cards 1 to 10 take the personal style (the skill page's
// templates, with experience and breakthrough texts and a button that levels
// the skill up or breaks through); cards 11 to 30 the guild style (the guild
// page's templates, whose cost is paid in the guild's supplies).

#include "core/json_value.h"
#include "platform/controls.h"

#include <cstdint>
#include <string>

namespace character {

// At its cap a skill levels no further: 40 while "met" is below 20, then ten
// more with each "met" from 20 on.
bool skill_at_cap(std::int64_t lvl, std::int64_t met);
// The personal card's button caption; `rebirths` is the hero's "met".
std::string skill_caption(std::int64_t lvl, std::int64_t met, std::int64_t tp, std::int64_t rebirths);

// A definition of the core data's skill table by number; null outside it.
core::JsonValue skill_definition(std::int64_t skillid);

class SkillCard {
public:
    // Copies the templates of the style `index` chooses and places them at
    // (x, y) in the templates' container (already scaled).
    void create(int index, int x, int y);
    void show(const core::JsonValue& entry);
    // The personal button's action: num 1 (click) or 10 (right button).
    void press(int num);

    bool personal() const { return m_index <= 10; }
    int index() const { return m_index; }
    int x() const { return m_x; }
    int y() const { return m_y; }
    std::int64_t need() const { return m_need; }
    std::int64_t next_breakthrough_level() const { return m_next_breakthrough; }
    int entry_id() const { return m_entry_id; }
    const core::JsonValue& entry() const { return m_entry; }
    const core::JsonValue& definition() const { return m_definition; }

    platform::PictureBox icon() const { return m_icon; }
    platform::Label name() const { return m_name; }
    platform::ProgressBar bar() const { return m_bar; }
    platform::Label experience_text() const { return m_experience; }
    platform::Label tp_text() const { return m_tp; }
    platform::Label level_text() const { return m_level; }
    platform::Button button() const { return m_button; }

private:
    int m_index = 0;
    int m_x = 0;
    int m_y = 0;
    platform::PictureBox m_icon;
    platform::Label m_name;
    platform::ProgressBar m_bar;
    platform::Label m_experience;
    platform::Label m_tp;
    platform::Label m_level;
    platform::Button m_button;
    core::JsonValue m_entry;
    core::JsonValue m_definition;
    std::int64_t m_need = 0;
    std::int64_t m_next_breakthrough = 0;
    int m_entry_id = 0;
};

// The guild page's cards, indices 11 to 30; nullptr for another index.
SkillCard* guild_skill_card(int index);
// Fresh guild cards (a new run, a test).
void reset_guild_skill_cards();

} // namespace character

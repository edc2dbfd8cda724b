#pragma once
// The personal skills page (`图片框_技能` of the character page): eight
// skill cards in two columns, filled from every "skill" answer section by
// the seat of each entry's definition, and the handlers of its buttons.

#include "character/skill_card.h"
#include "core/json_value.h"

#include <array>

namespace character {

class SkillPanel {
public:
    static constexpr int kCards = 8;

    // Cards 1 to 4 down the left column, 5 to 8 down the right one.
    void create_cards();
    // Each entry onto the card of its definition's seat 1 to 8; cards
    // without an entry keep what they show.
    void fill(const core::JsonValue& list);
    void card_action(int n, int num);
    SkillCard& card(int n) { return m_cards[static_cast<std::size_t>(n - 1)]; }

private:
    std::array<SkillCard, kCards> m_cards;
};

SkillPanel& skill_panel();

// The owner of the "skill" answer section: the cards, then the five-element
// rows, then the internal skills.
void apply_skill_section(const core::JsonValue& list);

// A fresh panel (a new run, a test).
void reset_skill_panel();

// The card buttons and the sub-page button.
void bind_skill_handlers();

} // namespace character

#pragma once
// The three hero slots of an account and the active hero: the slot buttons
// of the character page with their captions, switching, creating and
// deleting heroes, and the active hero's job and sex with the pictures that
// follow them (the top bar's avatar, the fight pages' avatars, the paper
// doll's ground). Only the answers' user sections change what is stored.

#include <array>
#include <cstdint>
#include <optional>

namespace character {

class HeroSlotsPanel {
public:
    void set_hero_job(std::int64_t job) { m_job = job; }
    int get_hero_job() const;
    // The doll's ground: picture 10 of the ui package for sex 2, else 9.
    void set_hero_sex(std::int64_t sex);
    // The avatar of the stored job and sex in the top bar and the fight
    // pages, and the boss home's own HP.
    void refresh_hero_avatar() const;
    // Slot n (1..3) gets a job or a sex, whichever is given.
    void set_hero_slot(int n, std::optional<std::int64_t> job, std::optional<std::int64_t> sex);
    // "战士(♂)" and the like for a filled slot, "创建" for the others.
    void refresh_hero_slot_buttons() const;
    // The active slot's button is disabled, the other two enabled.
    void set_active_hero_slot(std::int64_t n);
    // A filled slot: the server switches to its hero and the doll and gems
    // are reloaded. An empty one: the level gates, then the creation frame.
    void switch_hero(int n);
    // Creates the hero of the slot the creation frame was opened for.
    void create_hero(int job, int sex);
    void delete_hero(int n);

    int slot_being_created() const { return m_slot_being_created; }

private:
    std::int64_t m_job = 0;
    std::int64_t m_sex = 0;
    std::int64_t m_active_slot = 0;
    std::array<std::int64_t, 3> m_slot_jobs{};
    std::array<std::int64_t, 3> m_slot_sexes{};
    int m_slot_being_created = 0;
};

HeroSlotsPanel& hero_slots_panel();

// The choice of the creation frame, 1 and 1 when the main window is created.
struct NewHeroChoice {
    int job = 1;
    int sex = 1;
};
NewHeroChoice& new_hero_choice();
// The radio behaviour of the frame's picture buttons.
void choose_new_hero_job(int job);
void choose_new_hero_sex(int sex);

// A fresh panel and choice (a new run, a test).
void reset_hero_slots();

// The window handlers of the slot buttons and the creation frame.
void bind_hero_slot_handlers();

} // namespace character

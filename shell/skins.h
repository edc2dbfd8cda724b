#pragma once
// Skins: three looks for the windows, picked with three check boxes on the
// settings page that act as one group. The choice is kept in "pz.ini"; it
// shows only while the skin marker file lies in the program directory.

#include <string_view>

namespace platform {
class Window;
}

namespace shell {

// Its presence in the program directory turns skins on.
inline constexpr const char* kSkinMarkerFile = "/Skin.dll";

// The skin in use: 0 classic, 1 and 2 the others; any other value looks
// like 0 and is kept as it is.
int skin_index();
void set_skin_index(int skin);
// The skin a stored text or a box's tag names: its leading whole number.
int skin_from_text(std::string_view text);

// The declarations of one skin for each kind of control it restyles.
struct SkinStyle {
    const char* label;
    const char* page_container;
    const char* shape_box;
};
// Skin 1 or 2, any other value the classic skin.
const SkinStyle& skin_style_of(int skin);

// The clicked handler of the three boxes: the box's tag is the skin.
void apply_skin_choice(int skin);
// Ticks and disables the chosen box, unticks and enables the other two.
void set_skin_radio_buttons(int skin);
// Restyles every label, page container and shape box of the window with
// the skin in use, when the marker file is there.
void load_skin(const platform::Window& window);

void bind_skin_handlers();

} // namespace shell

#pragma once
// Windows loaded from their definitions (see form.h): a handle to one loaded
// window, the loader, and the program's rule that it ends when the last
// window is destroyed.

#include "platform/controls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Window;

struct WindowOptions {
    bool modal = false;
    // The window it is centred over and kept above; a modal window with an
    // owner blocks input to the owner only. A modal window asked for while
    // another one holds the owner belongs to that one instead, so it opens
    // and stays above it.
    const Window* owner = nullptr;
};

enum class WindowState { normal = 0, maximized = 1, iconified = 2 };

class Window {
public:
    Window() = default;
    explicit Window(std::uint64_t instance) : m_instance(instance) {}

    bool exists() const;
    std::uint64_t instance() const { return m_instance; }
    // The definition's name, e.g. "LoginWindow".
    std::string definition() const;
    // The window's own control (its id from the definition).
    Control own_control() const;

    // Controls by name (GBK). A missing name or another kind gives an empty
    // handle and a line on stderr.
    Control control(std::string_view name) const;
    Button button(std::string_view name) const;
    Label label(std::string_view name) const; // labels and transparent labels
    EditBox edit_box(std::string_view name) const;
    PictureBox picture_box(std::string_view name) const;
    PictureButton picture_button(std::string_view name) const;
    CheckBox check_box(std::string_view name) const;
    RadioButton radio_button(std::string_view name) const;
    GroupBox group_box(std::string_view name) const;
    ShapeBox shape_box(std::string_view name) const;
    ProgressBar progress_bar(std::string_view name) const;
    PageContainer page_container(std::string_view name) const;
    Timer timer(std::string_view name) const;
    RichTextBox rich_text_box(std::string_view name) const;
    BalloonTip balloon_tip(std::string_view name) const;
    // Whether the window has a control of that name.
    bool has_control(std::string_view name) const;

    // Every control at any depth, in window order (definition order, then
    // run-time copies); the window itself is not among them.
    std::vector<Control> controls() const;
    std::vector<Control> controls(ControlKind kind) const;

    // Outer position on the screen; width and height of the client area.
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    void move(std::optional<int> left, std::optional<int> top, std::optional<int> width = {},
              std::optional<int> height = {}) const;
    void set_width(int width) const { move({}, {}, width, {}); }
    void set_height(int height) const { move({}, {}, {}, height); }
    // Moves the window so that it lies, frame included, inside the
    // available area of its screen; one larger than the area keeps its left
    // and top edges on it. The size stays. A window not shown yet is placed
    // once more when the window system reports its frame.
    void keep_on_screen() const;

    std::string caption() const;
    void set_caption(std::string_view caption) const;
    bool visible() const;
    void set_visible(bool visible) const;
    WindowState state() const;
    void set_state(WindowState state) const;
    bool always_on_top() const;
    void set_always_on_top(bool on_top) const;
    void activate() const;

    // Destroys the window and the windows it owns; a modal loop waiting for
    // it returns. Safe from inside the window's own handlers.
    void destroy() const;

    friend bool operator==(const Window&, const Window&) = default;

private:
    std::uint64_t m_instance = 0;
};

// Loads a window from its definition: builds its controls, starts its timers,
// raises its created event, and shows it when the definition says visible.
// A modal load returns when the window has been destroyed (an empty handle
// then), running a nested event loop meanwhile. An unknown or broken
// definition gives an empty handle and a line on stderr.
Window load_window(std::string_view definition, const WindowOptions& options = {});

// The first loaded window of a definition that still exists.
Window find_window(std::string_view definition);

// Every live window in load order.
std::vector<Window> loaded_windows();

int window_count();
inline bool any_window_exists() {
    return window_count() > 0;
}

// When on, destroying the last window ends the program through
// exit_program(0). Off until the main message loop starts (tests keep it
// off); run_message_loop turns it on.
void set_exit_when_last_window_destroyed(bool on);
bool exit_when_last_window_destroyed();

} // namespace platform

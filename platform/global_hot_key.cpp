/*
 * Claims system-wide hot keys by grabbing them on the X root window and passes their presses to
 * one handler. Registration turns a virtual-key code into a key symbol and then into key codes,
 * grabs each code once per lock-key variant and records the outcome in a shared list. A native
 * event filter, installed by the first registration that succeeds, compares key events with that
 * list and queues the handler call on the Qt event loop. Without an X11 connection no hot key can
 * be registered.
 */
#include "platform/global_hot_key.h"

#include "platform/window.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace platform {
namespace {

// The modifiers a registration names; CapsLock, NumLock and the rest do not
// change which hot key was pressed.
constexpr std::uint16_t kNamedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// One registered hot key. The key codes and lock variants are stored as they were grabbed, so the
// release names the same combinations even if the keyboard map has changed since.
struct Grab {
    std::uint64_t window = 0;
    int id = 0;
    int modifiers = 0;
    int virtual_key = 0;
    xcb_window_t root = 0;
    std::uint16_t x_modifiers = 0;
    std::vector<std::uint16_t> lock_variants;
    std::vector<xcb_keycode_t> keycodes;
};

class HotKeyFilter;

struct HotKeyState {
    std::vector<Grab> grabs;
    GlobalHotKeyHandler handler;
    std::unique_ptr<HotKeyFilter> filter;
};

HotKeyState& state() {
    static HotKeyState s;
    return s;
}

// Gives nullptr before the application object exists or when Qt does not run on X11; callers must
// check for it.
xcb_connection_t* x_connection() {
    auto* app = qGuiApp;
    if (!app) {
        return nullptr;
    }
    const auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Takes the first screen of the display; 0 means there is none, and registration then fails.
xcb_window_t root_window(xcb_connection_t* connection) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem > 0 ? screens.data->root : 0;
}

// The X key symbol of a Windows virtual-key code; 0 for codes without one.
xcb_keysym_t keysym_of(int code) {
    if ((code >= '0' && code <= '9')) {
        return static_cast<xcb_keysym_t>(code);
    }
    // Letter codes are the capital letters, but the symbols are the small ones: 'C' gives XK_a +
    // 2, which is XK_c.
    if (code >= 'A' && code <= 'Z') {
        return static_cast<xcb_keysym_t>(XK_a + (code - 'A'));
    }
    // Function keys are consecutive in both numberings: 116 gives XK_F1 + 4, which is XK_F5.
    if (code >= 112 && code <= 135) {
        return static_cast<xcb_keysym_t>(XK_F1 + (code - 112));
    }
    // The digits of the numeric keypad have symbols apart from those of the top row: 101 gives
    // XK_KP_5, not '5'.
    if (code >= 96 && code <= 105) {
        return static_cast<xcb_keysym_t>(XK_KP_0 + (code - 96));
    }
    struct Pair {
        int code;
        xcb_keysym_t keysym;
    };
    // These codes follow no common offset, so they are listed singly. A code missing here ends as
    // 0, which registration refuses.
    static constexpr Pair pairs[] = {
        {3, XK_Break},        {8, XK_BackSpace},      {9, XK_Tab},          {13, XK_Return},
        {16, XK_Shift_L},     {17, XK_Control_L},     {18, XK_Alt_L},       {19, XK_Pause},
        {20, XK_Caps_Lock},   {27, XK_Escape},        {32, XK_space},       {33, XK_Prior},
        {34, XK_Next},        {35, XK_End},           {36, XK_Home},        {37, XK_Left},
        {38, XK_Up},          {39, XK_Right},         {40, XK_Down},        {45, XK_Insert},
        {46, XK_Delete},      {106, XK_KP_Multiply},  {107, XK_KP_Add},     {109, XK_KP_Subtract},
        {110, XK_KP_Decimal}, {111, XK_KP_Divide},    {144, XK_Num_Lock},   {145, XK_Scroll_Lock},
        {186, XK_semicolon},  {187, XK_equal},        {188, XK_comma},      {189, XK_minus},
        {190, XK_period},     {191, XK_slash},        {192, XK_grave},      {219, XK_bracketleft},
        {220, XK_backslash},  {221, XK_bracketright}, {222, XK_apostrophe},
    };
    for (const auto& pair : pairs) {
        if (pair.code == code) {
            return pair.keysym;
        }
    }
    return 0;
}

// Every key code that produces the symbol in the current keyboard map.
std::vector<xcb_keycode_t> keycodes_of(xcb_connection_t* connection, xcb_keysym_t keysym) {
    std::vector<xcb_keycode_t> codes;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    if (!symbols) {
        return codes;
    }
    if (xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym)) {
        // The returned array ends with XCB_NO_SYMBOL and belongs to the caller, hence the free
        // after the loop.
        for (const xcb_keycode_t* code = found; *code != XCB_NO_SYMBOL; ++code) {
            codes.push_back(*code);
        }
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    return codes;
}

// The modifier bit NumLock sets, as the server's modifier map has it.
std::uint16_t num_lock_mask(xcb_connection_t* connection) {
    const std::vector<xcb_keycode_t> num_lock = keycodes_of(connection, XK_Num_Lock);
    std::uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply) {
        return mask;
    }
    // The map lies inside the reply, so the reply may be freed only after the search. It holds
    // eight rows, one per modifier bit, each with per_modifier key codes; 0 marks an unused slot.
    // With four codes per row, NumLock at index 17 is in row 4 and gives the mask 1 << 4 = 16.
    const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
    const int per_modifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
        for (int i = 0; i < per_modifier; ++i) {
            const xcb_keycode_t code = map[modifier * per_modifier + i];
            if (code != 0 && std::find(num_lock.begin(), num_lock.end(), code) != num_lock.end()) {
                mask = static_cast<std::uint16_t>(1u << modifier);
                break;
            }
        }
    }
    std::free(reply);
    return mask;
}

std::uint16_t x_modifiers_of(int modifiers) {
    std::uint16_t x = 0;
    if (modifiers & hot_key_alt) {
        x |= XCB_MOD_MASK_1;
    }
    if (modifiers & hot_key_ctrl) {
        x |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & hot_key_shift) {
        x |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & hot_key_super) {
        x |= XCB_MOD_MASK_4;
    }
    return x;
}

// Releases each pair of key code and lock variant, the same set that registration grabbed. The
// focus query at the end serves only as a round trip: its reply arrives after the server has
// handled the requests before it.
void ungrab(xcb_connection_t* connection, const Grab& grab) {
    for (const xcb_keycode_t code : grab.keycodes) {
        for (const std::uint16_t lock : grab.lock_variants) {
            xcb_ungrab_key(connection, code, grab.root, static_cast<std::uint16_t>(grab.x_modifiers | lock));
        }
    }
    // Wait until the server has let the keys go, so another program (or a
    // new registration) can take them at once.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void deliver(std::uint64_t window, int id) {
    // Run after the filter returns, not inside the toolkit's event reading:
    // the handler may open windows or wait.
    QMetaObject::invokeMethod(
        qGuiApp,
        [window, id] {
            // The handler is read when the queued call runs, so one that was replaced or cleared
            // in the meantime is not called. The local copy stays alive even if the handler
            // installs another while it runs.
            if (const GlobalHotKeyHandler handler = state().handler) {
                handler(Window(window), id);
            }
        },
        Qt::QueuedConnection);
}

// Key presses of a grab arrive on the root window; the release of the same
// key is taken as well, so the toolkit never sees half a key stroke.
bool take_key_event(const xcb_generic_event_t* event) {
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    // xcb gives press and release events the same layout, so one cast serves both.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    // Drops the lock bits before the comparison: Ctrl+Alt with CapsLock on arrives as 4 + 8 + 2 =
    // 14 and becomes 12. The modifiers must then match exactly, so Ctrl+Shift+K does not trigger a
    // hot key on Ctrl+K.
    const std::uint16_t modifiers = key->state & kNamedModifiers;
    for (const Grab& grab : state().grabs) {
        if (key->event != grab.root || grab.x_modifiers != modifiers ||
            std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) == grab.keycodes.end()) {
            continue;
        }
        if (type == XCB_KEY_PRESS) {
            deliver(grab.window, grab.id);
        }
        return true;
    }
    return false;
}

class HotKeyFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr*) override {
        // The message is an xcb event only under this type name; the cast below depends on the
        // check.
        if (event_type != "xcb_generic_event_t" || !message) {
            return false;
        }
        return take_key_event(static_cast<const xcb_generic_event_t*>(message));
    }
};

void install_filter() {
    auto& s = state();
    if (!s.filter) {
        s.filter = std::make_unique<HotKeyFilter>();
        // Qt does not take ownership of the filter, so the shared state keeps it alive. The check
        // above prevents a second installation.
        qGuiApp->installNativeEventFilter(s.filter.get());
    }
}

} // namespace

bool register_global_hot_key(const Window& window, int id, int modifiers, int virtual_key) {
    xcb_connection_t* connection = x_connection();
    const xcb_keysym_t keysym = keysym_of(virtual_key);
    if (!connection || !window.exists() || keysym == 0) {
        return false;
    }
    auto& grabs = state().grabs;
    const std::uint16_t x_modifiers = x_modifiers_of(modifiers);
    // An id may be used once per window, but a key combination only once across all windows.
    // Modifiers are compared in their X form, so bits that x_modifiers_of ignores do not make two
    // combinations different.
    for (const Grab& grab : grabs) {
        const bool same_id = grab.window == window.instance() && grab.id == id;
        const bool same_keys = grab.virtual_key == virtual_key && grab.x_modifiers == x_modifiers;
        if (same_id || same_keys) {
            return false;
        }
    }

    Grab grab;
    grab.window = window.instance();
    grab.id = id;
    grab.modifiers = modifiers;
    grab.virtual_key = virtual_key;
    grab.root = root_window(connection);
    grab.x_modifiers = x_modifiers;
    grab.keycodes = keycodes_of(connection, keysym);
    // A key that the current keyboard map does not contain has no key code and cannot be grabbed.
    if (grab.root == 0 || grab.keycodes.empty()) {
        return false;
    }
    const std::uint16_t num_lock = num_lock_mask(connection);
    // The server matches a grab against the exact modifier state, so a grab without lock bits
    // would miss presses made while CapsLock or NumLock is on. With NumLock on bit 16 the variants
    // are 0, 2, 16 and 18. A NumLock mask that coincides with CapsLock would only repeat variants,
    // and one that overlaps a named modifier would change the combination itself, so neither is
    // added.
    grab.lock_variants = {0, XCB_MOD_MASK_LOCK};
    if (num_lock != 0 && num_lock != XCB_MOD_MASK_LOCK && (num_lock & kNamedModifiers) == 0) {
        grab.lock_variants.push_back(num_lock);
        grab.lock_variants.push_back(static_cast<std::uint16_t>(num_lock | XCB_MOD_MASK_LOCK));
    }

    // The server answers a combination another program holds with an access
    // error; every variant must be ours, or the key is refused as a whole.
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t code : grab.keycodes) {
        for (const std::uint16_t lock : grab.lock_variants) {
            // All requests are sent before any answer is awaited, which saves a round trip per
            // grab.
            cookies.push_back(xcb_grab_key_checked(connection, 1, grab.root,
                                                   static_cast<std::uint16_t>(x_modifiers | lock), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    // The loop goes on after a refusal, so that each request is answered and each error freed.
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Releases only our own variants; the other program keeps its grab.
        ungrab(connection, grab);
        return false;
    }
    // Filter and list change only after every grab has succeeded, so a refused key leaves no entry
    // behind.
    install_filter();
    grabs.push_back(std::move(grab));
    return true;
}

bool unregister_global_hot_key(const Window& window, int id) {
    auto& grabs = state().grabs;
    const auto it = std::find_if(grabs.begin(), grabs.end(), [&](const Grab& grab) {
        return grab.window == window.instance() && grab.id == id;
    });
    if (it == grabs.end()) {
        return false;
    }
    // The entry is dropped even when the connection is gone, since there is then nothing left to
    // ungrab.
    if (xcb_connection_t* connection = x_connection()) {
        ungrab(connection, *it);
    }
    grabs.erase(it);
    return true;
}

// There is one handler for all hot keys. Setting an empty one drops presses, while the grabs stay
// in place.
void set_global_hot_key_handler(GlobalHotKeyHandler handler) {
    state().handler = std::move(handler);
}

void reset_global_hot_keys_for_tests() {
    auto& s = state();
    // The grabs must be released before the list is cleared, because the list is the only record
    // of them. The filter stays installed and matches nothing until the next registration.
    if (xcb_connection_t* connection = x_connection()) {
        for (const Grab& grab : s.grabs) {
            ungrab(connection, grab);
        }
    }
    s.grabs.clear();
    s.handler = nullptr;
}

// Feeds a made-up key press straight to the filter, without the server. It fails until a
// registration has installed the filter. True means the press matched a grab; the handler itself
// runs later, from the event loop.
bool press_global_hot_key_for_tests(int modifiers, int virtual_key, bool caps_lock, bool num_lock) {
    xcb_connection_t* connection = x_connection();
    const xcb_keysym_t keysym = keysym_of(virtual_key);
    if (!connection || keysym == 0 || !state().filter) {
        return false;
    }
    const std::vector<xcb_keycode_t> codes = keycodes_of(connection, keysym);
    if (codes.empty()) {
        return false;
    }
    std::uint16_t modifier_state = x_modifiers_of(modifiers);
    if (caps_lock) {
        modifier_state |= XCB_MOD_MASK_LOCK;
    }
    if (num_lock) {
        modifier_state |= num_lock_mask(connection);
    }
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    // Any code of the symbol would do, because a grab lists all of them.
    press.detail = codes.front();
    press.root = root_window(connection);
    // Matching compares this field with the grab's root window, so it must be the root as well.
    press.event = press.root;
    press.state = modifier_state;
    press.same_screen = 1;
    return state().filter->nativeEventFilter("xcb_generic_event_t", &press, nullptr);
}

} // namespace platform

/*
 * Shows item descriptions in two bubble windows and parks them once the pointer has left the item
 * grids. Each bubble needs create before show has an effect; show then turns tagged text into RTF,
 * sizes the parts and places the window. The grids sit in one shared list that the register and
 * unregister functions maintain. A timer handler reads that list, takes the first bubble's state
 * as its cue and parks both together.
 */
#include "core/item_tooltip.h"

#include "core/display_scale.h"
#include "core/message_log.h"
#include "core/window_scaling.h"
#include "platform/handler_registry.h"
#include "platform/rtf_reader.h"
#include "platform/window_effects.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace core {
namespace {

// The text stops right after "\fs", so the font size must be the next thing appended. Colours are
// addressed by their position in the table, the first being 0, so inserting or reordering entries
// would recolour the tagged text.
constexpr std::string_view kHeadStart =
    R"({\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052{\fonttbl{\f0\fmodern\fcharset134 \'cb\'ce\'cc\'e5;}})"
    R"({\colortbl \red255\green255\blue255;\red255\green255\blue0;\red0\green255\blue0;\red255\green0\blue255;)"
    R"(\red255\green0\blue0;\red255\green128\blue10;\red0\green255\blue255;\red172\green219\blue238;)"
    R"(\red150\green150\blue150;\red192\green192\blue192;\red0\green136\blue255;\red0\green255\blue255;)"
    R"(\red255\green80\blue128;\red255\green128\blue0;}{\*\generator Msftedit 5.41.15.1515;})"
    R"(\viewkind4\uc1\pard\qc\fs)";

constexpr int kAlpha = 220;
// The one font size of a tooltip's text, the head's and the tags' alike.
constexpr int kBodyHalfPoints = 18;

// Built on first use, so a grid can register at any time without depending on the order in which
// globals are set up.
std::vector<platform::Control>& item_grids() {
    static std::vector<platform::Control> grids;
    return grids;
}

// The converted text without the head.
std::string tooltip_body(std::string_view text) {
    // Escaping first: only the control words put in below may act as RTF.
    std::string body = platform::escape_rtf_text(text);
    replace_tags(body, tooltip_layout_tag_replacements(kBodyHalfPoints));
    replace_tags(body, colour_tag_replacements());
    return body;
}

} // namespace

// The closing space ends the size control word. Without it, a text starting with a digit would be
// read as part of the size: "\fs18" followed by "5" would become size 185.
std::string tooltip_rtf_head() {
    return std::string(kHeadStart) + std::to_string(dpi_scale(kBodyHalfPoints)) + " ";
}

// Yields what show puts in the text box, except that the head is built anew on each call instead
// of being taken from the bubble.
std::string tooltip_tags_to_rtf(std::string_view text) {
    return tooltip_rtf_head() + tooltip_body(text);
}

// On failure the window stays absent, and show does nothing. Each of the two bubbles needs its own
// call.
bool ItemTooltip::create() {
    m_window = platform::load_window(kBubbleWindow);
    if (!m_window.exists()) {
        return false;
    }
    m_text_box = m_window.rich_text_box("超级编辑框_气泡");
    m_frame = m_window.shape_box("外形框1");
    scale_window_for_dpi(m_window);
    m_window.move(kParkedPosition, kParkedPosition);
    platform::make_tool_window(m_window);
    m_window.set_visible(false);
    platform::make_window_translucent(m_window, kAlpha);
    m_window.set_always_on_top(true);
    // Kept for all later calls of show, so the font size follows the display scale at the time of
    // creation.
    m_rtf_head = tooltip_rtf_head();
    return true;
}

// x alone decides between showing and parking; when it is 0, y, the height and the text are
// ignored. A caller that wants the bubble at the left edge must therefore pass another value, such
// as 1.
void ItemTooltip::show(int x, int y, int content_height, std::string_view text) const {
    if (!m_window.exists()) {
        return;
    }
    if (x == 0) {
        m_window.set_visible(false);
        m_window.move(kParkedPosition, kParkedPosition);
        return;
    }
    // Three heights come from one: at a scale of 1, a content height of 200 gives a text box of
    // 300, a frame of 230 and a window of 214. The window is the lowest, so it cuts off the bottom
    // of the other two.
    m_text_box.set_height(content_height + dpi_scale(100));
    m_text_box.set_rtf(m_rtf_head + tooltip_body(text));
    m_frame.move(0, 0, dpi_scale(160), content_height + dpi_scale(30));
    m_window.move(x, y, std::nullopt, content_height + dpi_scale(14));
    // Last, so that a parked bubble appears with its new text, size and place already set.
    m_window.set_visible(true);
}

bool ItemTooltip::parked() const {
    return !m_window.visible();
}

// The bubble is constructed on the first call, still without a window.
ItemTooltip& item_tooltip_a() {
    static ItemTooltip tooltip;
    return tooltip;
}

ItemTooltip& item_tooltip_b() {
    static ItemTooltip tooltip;
    return tooltip;
}

// Registering the same canvas twice has no effect, so a window's grids can be registered again
// without piling up entries.
void register_item_grid(const platform::Control& canvas) {
    auto& grids = item_grids();
    if (std::find(grids.begin(), grids.end(), canvas) == grids.end()) {
        grids.push_back(canvas);
    }
}

// A canvas that was never registered is simply not found, and the list stays as it is.
void unregister_item_grid(const platform::Control& canvas) {
    auto& grids = item_grids();
    grids.erase(std::remove(grids.begin(), grids.end(), canvas), grids.end());
}

void clear_item_grids() {
    item_grids().clear();
}

void register_item_grids_of(const platform::Window& window) {
    // Every sprite canvas that holds item slots, by its name in the window.
    static constexpr std::string_view kGridNames[] = {
        "动画框_幻境5",     "动画框_城池1",    "动画框_天书",        "动画框15",        "动画框14",
        "动画框_回收",      "动画框_宝石2",    "动画框_幻境4",       "动画框_幻境3",    "动画框_五行",
        "动画框_世界BOSS1", "动画框_寻宝背景", "动画框_世界BOSS",    "动画框_成就",     "动画框_市场",
        "动画框6",          "动画框_幻境2",    "动画框_幻境1",       "动画框_邮件道具", "动画框_Varnhold",
        "动画框_行会仓库",  "动画框_幻境",     "动画框_锻造",        "动画框_商店",     "动画框_纸娃娃",
        "动画框_背包",      "动画框_仓库",     "动画框_纸娃娃_查看",
    };
    // Grids of a window that is gone would only be looked up in vain.
    std::erase_if(item_grids(), [](const platform::Control& grid) { return !grid.exists(); });
    // A window usually has just some of these grids. A grid whose name is missing from the list is
    // not picked up here and must register itself, or its tooltip would be parked while the
    // pointer is over it.
    for (const std::string_view name : kGridNames) {
        if (window.has_control(name)) {
            register_item_grid(window.control(name));
        }
    }
}

void hide_item_tooltips_off_grid() {
    // Parked, or shown at the screen's left edge by its caller: left alone.
    if (item_tooltip_a().parked() || item_tooltip_a().window().left() < 1) {
        return;
    }
    const auto& grids = item_grids();
    // With no grid registered this is false, so a shown bubble is parked at the next check after
    // clear_item_grids.
    const bool over_grid = std::any_of(grids.begin(), grids.end(), [](const platform::Control& grid) {
        return platform::pointer_over(grid);
    });
    if (!over_grid) {
        // An x of 0 is the parking call; the other arguments are not used.
        item_tooltip_a().show(0, 0, 0, {});
        item_tooltip_b().show(0, 0, 0, {});
    }
}

// The handler is bound by window and name, so the name here must match the one in the window's
// definition. The lambda captures nothing and so depends on no object's lifetime.
void bind_item_tooltip_timer() {
    platform::bind_handler("MainWindow", "hide_item_tooltips_off_grid",
                           [] { hide_item_tooltips_off_grid(); });
}

} // namespace core

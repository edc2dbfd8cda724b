#pragma once
// The "data" section any answer may carry: the server's settings and
// announcements for this client.

#include <cstdint>
#include <string>

namespace core {

class JsonValue;

// What the section sets that the rest of the client reads. The token, the
// base URL and the zone name live in `globals()`.
struct ServerData {
    std::string group_number;
    std::int32_t server_number = 0;
    std::int32_t area_number = 0;
    std::int32_t world_level = 0;
    std::string pay_url;
    std::int32_t talk_interval_default = 0; // seconds
    std::string update_notes_url;
};

ServerData& server_data();
void reset_server_data();

// What the section changes on the main window, and the two services it
// starts. The main window implements it once it exists; until then nothing is
// shown (writes to a window that does not exist change nothing).
class ServerDataView {
public:
    virtual ~ServerDataView() = default;
    // Label "标签_属性_qqqun".
    virtual void set_group_caption(const std::string& caption) = 0;
    // Label "标签_属性_攻击22".
    virtual void set_exp_rate_caption(const std::string& caption) = 0;
    // Label "标签_属性_攻击32".
    virtual void set_world_level_caption(const std::string& caption) = 0;
    // Edit box "编辑框_赞助地址10".
    virtual void set_pay_url_text(const std::string& text) = 0;
    // Check box "选择框_允许广播" (the player's option "允许广播").
    virtual bool broadcast_allowed() const = 0;
    virtual void poll_chat() = 0;
    virtual void show_update_notes() = 0;
    // Rich-text box "超级编辑框1", already scaled.
    virtual void place_update_notes_box(int left, int top, int width, int height) = 0;
    // Tab control "选择夹4" of the welfare page, pages counted from 0.
    virtual void select_welfare_tab(int index) = 0;
    virtual void show_main_tab(int page) = 0;
    // Label "标签_幻境次数".
    virtual void show_illusion_multiplier(const std::string& caption) = 0;
    virtual void hide_illusion_multiplier() = 0;
};

// The main window registers itself; nullptr unregisters.
void set_server_data_view(ServerDataView* view);

// Applies the section's keys in their fixed order.
void apply_server_data(const JsonValue& section);

} // namespace core

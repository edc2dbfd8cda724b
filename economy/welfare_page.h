#pragma once
// The welfare page, page 30 of the main window: seven picture buttons over
// the page container "选择夹4" (daily rewards, member red bag, promotion,
// limited packs, recharge, membership, gift codes) and the reward requests
// of its buttons. Its labels are kept by the answer sections.

namespace economy {

void daily_sign_in();
void claim_festival_gift();
void open_golden_chest();
// Opens the member red bag, again every 500 ms while "自动开红包" is ticked.
void open_vip_red_bag();
void open_welfare_recharge_page();
void refresh_balance();
void open_recharge_link();
void request_trade_permission();
void claim_recharge_peak_points();
void show_recharge_summary();
void show_member_intro();

// Faces of the page's picture buttons, which the window data leaves bare.
void set_welfare_button_faces();

void bind_welfare_handlers();

} // namespace economy

#pragma once
// The promotion page of the welfare page (page 2 of "选择夹4"): the role's
// promotion code in groups of five, its count and coins, the share text;
// and the gift codes redeemed there and on the shop page.

#include <string>
#include <string_view>

namespace economy {

void open_promotion_page();
void load_promotion_data();
// The code in groups of five from its start, "-" between them, the last
// group shorter when the length is no multiple of five.
std::string format_code_groups(std::string_view code);
void withdraw_promotion_coins();
void copy_promotion_code();
void copy_promotion_text();
// Sends the code without its dashes, encoded as typed.
void redeem_gift_code(std::string_view text);

void bind_promotion_handlers();

} // namespace economy

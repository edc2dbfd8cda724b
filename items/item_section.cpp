#include "items/item_section.h"

#include "core/item_record.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "platform/window.h"

namespace items {
namespace {

// Seat 102 says the temporary bag holds items. The notice is only ever shown
// here; the user section's "item102" hides it.
void show_temporary_bag_notice() {
    const platform::Label notice = platform::find_window(core::kMainWindowName).label(kTemporaryBagNotice);
    if (notice.exists() && !notice.visible()) {
        notice.set_caption("临时背包有道具未取出点此取出→");
        notice.set_visible(true);
    }
}

} // namespace

void apply_item_section(const core::JsonValue& section) {
    auto& items = core::item_services();
    auto& character = core::character_services();
    bool collected = false;
    const std::int32_t count = section.count();
    for (std::int32_t position = 1; position <= count; ++position) {
        const core::JsonValue record = section.element(position);
        const core::SeatCode seat = core::SeatCode::of(core::ItemRecord(record).seat());
        switch (seat.owner) {
        case core::SeatOwner::equipment_doll:
            items.equipment_doll.put_item(record);
            break;
        case core::SeatOwner::bag:
            items.bag_panel.put_item(record);
            break;
        case core::SeatOwner::temporary_bag:
            show_temporary_bag_notice();
            break;
        case core::SeatOwner::collection:
            character.weapon_collection_book.mark_collected(record);
            collected = true;
            break;
        case core::SeatOwner::warehouse:
            items.warehouse_panel.put_item(record, static_cast<int>(seat.place));
            break;
        case core::SeatOwner::gem_seats:
            items.gem_seat_panel.put_gem(record);
            break;
        case core::SeatOwner::heavenly_books:
            character.heavenly_book_panel.put_book(record);
            break;
        case core::SeatOwner::ignored:
            break;
        }
    }
    if (collected) {
        character.weapon_collection_book.refresh_sets();
    }
}

} // namespace items

#include "items/item_section.h"

#include "core/item_record.h"
#include "core/main_tabs.h"
#include "core/services/character.h"
#include "core/services/items.h"
#include "items/item_order.h"
#include "platform/window.h"

#include <array>
#include <cstddef>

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

// How many records of one section a grid takes, of each kind (removals and
// the others): as many as it has seats, or for the doll and the gem seats as
// many as their seat codes, each of which names a seat. A server lists an
// item of a grid once, so a well-formed list never has more; the rest of a
// longer one would each be drawn into a cell only to be drawn over, which
// for a list of a million records keeps the player from entering.
int seats_of(core::SeatOwner owner) {
    switch (owner) {
    case core::SeatOwner::equipment_doll:
        return 60;
    case core::SeatOwner::bag:
    case core::SeatOwner::warehouse: // per page
        return kGridCells;
    case core::SeatOwner::gem_seats:
        return 100;
    case core::SeatOwner::heavenly_books:
        return 10;
    case core::SeatOwner::temporary_bag: // a notice, shown once
    case core::SeatOwner::collection:    // the whole book, not one grid
    case core::SeatOwner::ignored:
        break;
    }
    return -1; // no bound
}

// Counts the records each grid took in one section.
class SeatCounts {
public:
    // Whether the grid of `seat` still takes a record of this kind.
    bool take(const core::SeatCode& seat, const core::JsonValue& record) {
        const int seats = seats_of(seat.owner);
        if (seats < 0) {
            return true;
        }
        const bool removal = record.member("num").as_int64() < 0;
        const std::size_t page =
            seat.owner == core::SeatOwner::warehouse ? static_cast<std::size_t>(seat.place - 1) : 0;
        const std::size_t grid = static_cast<std::size_t>(seat.owner) * kMaxPages + page;
        int& taken = (removal ? m_removals : m_placed)[grid];
        if (taken >= seats) {
            return false;
        }
        ++taken;
        return true;
    }

private:
    static constexpr std::size_t kMaxPages = 5;
    static constexpr std::size_t kGrids =
        (static_cast<std::size_t>(core::SeatOwner::heavenly_books) + 1) * kMaxPages;
    std::array<int, kGrids> m_placed{};
    std::array<int, kGrids> m_removals{};
};

} // namespace

void apply_item_section(const core::JsonValue& section) {
    auto& items = core::item_services();
    auto& character = core::character_services();
    bool collected = false;
    SeatCounts counts;
    const std::int32_t count = section.count();
    for (std::int32_t position = 1; position <= count; ++position) {
        const core::JsonValue record = section.element(position);
        const core::SeatCode seat = core::SeatCode::of(core::ItemRecord(record).seat());
        if (!counts.take(seat, record)) {
            continue;
        }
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

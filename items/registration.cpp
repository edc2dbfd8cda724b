#include "items/registration.h"

#include "core/services/items.h"
#include "items/item_section.h"

namespace items {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
    core::item_services().apply_item_section.set(apply_item_section);
}

} // namespace items

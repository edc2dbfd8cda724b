#include "character/registration.h"

namespace character {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
}

} // namespace character

#include "social/registration.h"

namespace social {

void register_with_core() {
    // Each panel adds its services and entry steps here as it lands; until
    // then core's interim behaviour answers for it.
}

} // namespace social

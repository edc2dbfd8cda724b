/*
 * Keeps the one character record in a function static that starts as an empty JSON object, so
 * reads and member writes meet an object even before the first user section arrives.
 */
#include "character/user_record.h"

namespace character {

core::JsonValue& user_record() {
    static core::JsonValue record = [] {
        core::JsonValue empty;
        empty.type(core::json_object);
        return empty;
    }();
    return record;
}

void reset_user_record() {
    core::JsonValue empty;
    empty.type(core::json_object);
    user_record() = empty;
}

std::int64_t stored_int(std::string_view key) {
    return user_record().member(key).as_int64();
}

std::string stored_text(std::string_view key) {
    return user_record().member(key).as_text();
}

} // namespace character

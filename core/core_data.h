#pragma once
// The core data tables: the fixed game definitions of "data/data.dll" (one
// JSON object in GBK text), loaded once when the game is entered and only
// read afterwards.

#include "core/json_value.h"

#include <string>

namespace core {

struct CoreDataTables {
    JsonValue item_table;        // "item": item templates, element n is item n
    JsonValue map_table;         // "map"
    JsonValue monster_table;     // "monster"
    JsonValue skill_table;       // "skill"
    JsonValue boss_table;        // "boss"
    JsonValue collection_table;  // "sc": weapon collection sets
    JsonValue title_table;       // "title"
    JsonValue city_table;        // "city"
    JsonValue achievement_table; // "achieve"
    JsonValue nobility_table;    // "jue"
    JsonValue attribute_table;   // "shuxing": special attribute names
};

CoreDataTables& core_data_tables();
// Every table back to null.
void reset_core_data_tables();

// Reads and parses the core data file into the tables. A missing, empty or
// unparsable file shows its notice in the message box and ends the program;
// a member that is missing leaves its table null.
void load_core_data();

} // namespace core

#pragma once
// The program-wide objects: built fresh once before the first window, and
// released once when the program ends, whichever way it ends.

#include <functional>
#include <string>

namespace core {

// Builds every global of the client core, then those of the feature folders
// in the order they registered.
void init_globals();
// Builds the few globals that come after the others.
void init_extra_globals();
// Release in reverse order; each runs once per build.
void free_globals();
void free_extra_globals();

// A feature folder adds its panel objects to the build. `build` resets them
// to their start state; `release` lets go of what they hold. `extra` puts the
// owner into the second build.
struct GlobalOwner {
    std::string name;
    std::function<void()> build;
    std::function<void()> release;
    bool extra = false;
};
void register_global_owner(GlobalOwner owner);

// Forgets the registered owners (tests only).
void clear_global_owners();

} // namespace core

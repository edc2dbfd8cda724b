#pragma once
// The sanitizers' build (QUARVEL_SLOW_BUILD) runs the client and the page
// program several times slower: what waits on either there, a deadline for
// the program or a test's quick network limits, waits that much longer.

namespace platform {

#if defined(QUARVEL_SLOW_BUILD)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif

} // namespace platform

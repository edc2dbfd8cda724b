#include "core/globals.h"
#include "core/startup.h"

#include <gtest/gtest.h>

TEST(Startup, Placeholder) {
    core::reset_globals();
    EXPECT_EQ(core::globals().dpi_percent, 0);
}

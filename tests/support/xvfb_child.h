#pragma once
// Cases that need a real X server run in a child of the test program on a
// private Xvfb display: the offscreen platform has no window manager
// properties, no key grabs and no stacking order to read.
//
//   TEST(ThingOnXvfb, RunsTheX11CasesInAChildProgram) {
//       if (test_support::on_x11()) GTEST_SKIP() << "already on X";
//       const test_support::XvfbDisplay xvfb;
//       if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
//       const auto run = test_support::run_self_on(xvfb.display(), "ThingOnX11.*");
//       ...
//   }

#include <string>
#include <sys/types.h>

namespace test_support {

// Whether this program talks to an X server (the child's cases run only then).
bool on_x11();

// Starts Xvfb on a display it picks itself; stops it when it goes. An empty
// display when Xvfb is missing or did not start.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

struct ChildRun {
    int status = -1; // as waitpid gives it
    std::string output;
};

// Runs this test program again on the display with the xcb platform, only
// the cases that match `filter`; its whole output comes back.
ChildRun run_self_on(const std::string& display, const std::string& filter);

} // namespace test_support

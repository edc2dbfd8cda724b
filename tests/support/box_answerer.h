#pragma once
// Answers every message box that opens while it lives, from a 10 ms timer,
// and records the text each box showed.

#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace test_support {

class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // How the next boxes are answered: OK (confirmation) or cancel; a notice
    // always gets its only button.
    void answer_with_ok(bool ok) { m_ok = ok; }
    const std::vector<std::string>& texts() const { return m_texts; }
    void clear() { m_texts.clear(); }

private:
    void answer_open_box();

    std::unique_ptr<QTimer> m_timer;
    bool m_ok = true;
    std::vector<std::string> m_texts;
};

} // namespace test_support

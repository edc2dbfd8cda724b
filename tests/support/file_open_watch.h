#pragma once
// A file in a fresh temporary directory whose every opening is seen
// (inotify): a test checks that a text naming it never made anyone read it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace test_support {

class FileOpenWatch {
public:
    FileOpenWatch() {
        std::string dir = (std::filesystem::temp_directory_path() / "quarvel-open-XXXXXX").string();
        if (mkdtemp(dir.data()) != nullptr) {
            m_dir = dir;
            m_path = m_dir + "/picture.png";
            std::ofstream(m_path) << "not a picture";
        }
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0 && !m_path.empty()) {
            m_watch = inotify_add_watch(m_fd, m_path.c_str(), IN_OPEN);
        }
    }
    ~FileOpenWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    bool ready() const { return m_watch >= 0; }
    const std::string& path() const { return m_path; }

    // Openings since the last call.
    int openings() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    std::string m_dir;
    std::string m_path;
    int m_fd = -1;
    int m_watch = -1;
};

} // namespace test_support

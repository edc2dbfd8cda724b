// Loaded with LD_PRELOAD into the client or the bare window by
// startup_bench and enter_game_bench: once the first window has been
// painted, writes "painted", the window's class and the resident memory
// then (kB) on the descriptor named by QUARVEL_PAINTED_FD and ends the
// process at once (its shutdown is not part of start-up).
#include "bench/resident_memory.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(int fd) : m_fd(fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_seen = true;
            const std::string window = static_cast<QWidget*>(watched)->window()->metaObject()->className();
            // The window's children paint in the same pass and the pass
            // ends with the flush: report on the next turn of the loop.
            QTimer::singleShot(0, [fd = m_fd, window] {
                const std::string line =
                    "painted " + window + " " + std::to_string(bench::resident_kilobytes()) + "\n";
                [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
                ::_exit(0);
            });
        }
        return false;
    }

private:
    int m_fd;
    bool m_seen = false;
};

void install_probe() {
    const char* fd = std::getenv("QUARVEL_PAINTED_FD");
    if (fd == nullptr) {
        return;
    }
    QCoreApplication::instance()->installEventFilter(new FirstPaint(std::atoi(fd)));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(install_probe)

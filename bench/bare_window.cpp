// The reference of startup_bench: a bare Qt Widgets window of the login
// window's size, built with the client's flags, under the same probe.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(380, 390);
    window.show();
    return QApplication::exec();
}

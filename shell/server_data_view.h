#pragma once
// The main window's side of the server data section and of the update notes:
// the labels, boxes and pages the section writes, and the welfare page's box
// "超级编辑框1" that shows the notes.

namespace platform {
class Window;
}

namespace shell {

// Registers the window as the view of the server data section and binds the
// update notes to its box; both are released when the window goes away
// (a newer window's registration stays).
void attach_server_data_view(const platform::Window& window);

} // namespace shell

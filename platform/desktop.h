#pragma once
// Desktop services the game calls directly: beep, wait cursor, the plain
// message box, the clipboard, and a wait that keeps the interface running.
// Texts are GBK.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

void beep();

// Nested calls stack; each `true` needs its `false`.
void set_wait_cursor(bool waiting);

// The system's plain modal box with an OK button. An empty title gives the
// program's default caption.
void show_plain_message_box(std::string_view title, std::string_view text);

std::string clipboard_text();
void set_clipboard_text(std::string_view text);

// Waits `milliseconds` while timers, clicks and repaints go on (a nested
// event loop); handlers of the wait's own caller may run meanwhile.
void wait_processing_events(int milliseconds);

// Tests replace what cannot run offscreen or would block: the plain box and
// the beep. An empty hook restores the default.
void set_plain_message_box_hook(std::function<void(const std::string& title, const std::string& text)> hook);
void set_beep_hook(std::function<void()> hook);

} // namespace platform

#pragma once
// Typed handles for each kind of control. A window hands them out by name
// (`window.button("按钮_帮助关闭")`), checking the kind once; each adds its
// kind's own properties to the common ones of Control. Texts are GBK.

#include "platform/control.h"

#include <string>
#include <string_view>

namespace platform {

class Button : public Control {
public:
    using Control::Control;
    explicit Button(const Control& control) : Control(control) {}
    // Captions given at run time are shown as they are; the captions of the
    // window definitions keep the access key their "&" marks.
    std::string caption() const;
    void set_caption(std::string_view caption) const;
    // A caption written like those of the window definitions: its "&" marks
    // the access key.
    void set_caption_with_access_key(std::string_view caption) const;
    // A picture (PNG, JPEG, BMP or GIF bytes) shown on the button; empty
    // bytes remove it.
    void set_picture(std::string_view bytes) const;
};

// Labels and transparent labels.
class Label : public Control {
public:
    using Control::Control;
    explicit Label(const Control& control) : Control(control) {}
    std::string caption() const;
    void set_caption(std::string_view caption) const;
};

class EditBox : public Control {
public:
    using Control::Control;
    explicit EditBox(const Control& control) : Control(control) {}
    std::string text() const;
    void set_text(std::string_view text) const;
    bool password() const;
    bool multi_line() const;
    // Positions count characters from 0; a length of -1 selects to the end.
    void select(int start, int length) const;
    int selection_start() const;
    int selection_length() const;
    std::string selected_text() const;
};

class PictureBox : public Control {
public:
    using Control::Control;
    explicit PictureBox(const Control& control) : Control(control) {}
    // Zoomed in per mille on both axes, as the sprite objects are.
    void set_picture(std::string_view bytes, int zoom = 1000) const;
};

// A picture button keeps a pressed state that every click toggles.
class PictureButton : public Control {
public:
    using Control::Control;
    explicit PictureButton(const Control& control) : Control(control) {}
    bool pressed() const;
    void set_pressed(bool pressed) const;
    // The picture of the normal state, or of the pressed state.
    void set_picture(std::string_view bytes, bool for_pressed_state = false) const;
};

// Check boxes and radio buttons.
class CheckBox : public Control {
public:
    using Control::Control;
    explicit CheckBox(const Control& control) : Control(control) {}
    std::string caption() const;
    void set_caption(std::string_view caption) const;
    bool checked() const;
    void set_checked(bool checked) const;
};

class RadioButton : public CheckBox {
public:
    using CheckBox::CheckBox;
};

class GroupBox : public Control {
public:
    using Control::Control;
    explicit GroupBox(const Control& control) : Control(control) {}
    std::string caption() const;
    void set_caption(std::string_view caption) const;
};

class ShapeBox : public Control {
public:
    using Control::Control;
    explicit ShapeBox(const Control& control) : Control(control) {}
};

class ProgressBar : public Control {
public:
    using Control::Control;
    explicit ProgressBar(const Control& control) : Control(control) {}
    int value() const;
    void set_value(int value) const;
    int minimum() const;
    int maximum() const;
    void set_range(int minimum, int maximum) const;
};

// A page container without tab headers; pages count from 0.
class PageContainer : public Control {
public:
    using Control::Control;
    explicit PageContainer(const Control& control) : Control(control) {}
    int current_page() const;
    // A page out of range changes nothing.
    void set_current_page(int page) const;
    int page_count() const;
};

// Raises its periodic event every `period` milliseconds on the interface
// thread; a period of 0 stops it.
class Timer : public Control {
public:
    using Control::Control;
    explicit Timer(const Control& control) : Control(control) {}
    int period() const;
    void set_period(int milliseconds) const;
};

// Tips in the small HTML-like markup ("<font color=yellow>", "<br>")
// attached to other controls of the window. A text from elsewhere (a name
// the server sent) goes into the markup through `escape_markup`.
class BalloonTip : public Control {
public:
    using Control::Control;
    explicit BalloonTip(const Control& control) : Control(control) {}
    void set_tip(const Control& target, std::string_view markup) const;
    std::string tip(const Control& target) const;
};

// A rich-text box holds RTF text (GBK). The content format decides how the
// content and the selection read: as the RTF source kept on `set_rtf`, or
// as the plain text shown.
class RichTextBox : public Control {
public:
    enum class Format { rtf, plain };
    enum class Alignment { left, centre, right };
    struct ParagraphFormat {
        Alignment alignment = Alignment::left;
        int start_indent = 0; // twips
        int right_indent = 0;
        int offset = 0; // hanging offset of the first line, twips
    };

    using Control::Control;
    explicit RichTextBox(const Control& control) : Control(control) {}

    Format content_format() const;
    void set_content_format(Format format) const;
    // Sets the content in the current format: RTF, or plain text.
    void set_content(std::string_view content) const;
    // The RTF source as last set (RTF format), or the plain text: as set,
    // also where the box shows only its start, or else as shown.
    std::string content() const;
    void set_rtf(std::string_view rtf) const;
    // The RTF made from a text of `text_bytes` bytes: the mark of a cut
    // names that size rather than the RTF's.
    void set_rtf(std::string_view rtf, std::size_t text_bytes) const;
    std::string plain_text() const;

    // Positions count characters of the shown text from 0; a length of -1
    // selects to the end.
    int selection_start() const;
    int selection_length() const;
    void select(int start, int length) const;
    std::string selected_text() const;
    void set_selection_paragraph_format(const ParagraphFormat& format) const;

    // The position of the first occurrence of `text` at or after `from`, or -1.
    int find(std::string_view text, int from) const;

    void scroll_to_end() const;
    void scroll_to_top() const;
    // The box shows a log: lines come at its end and go from its start, and
    // its layout takes that at the cost of the lines that changed.
    void use_log_layout() const;
};

// A new control made at run time as a copy of a template control: same kind,
// container, place, texts, flags, font and tag as the template has now, and
// the template's event handlers. An empty handle when the template is gone.
Control copy_control_raw(const Control& template_control);
template <class Handle> Handle copy_control(const Handle& template_control) {
    return Handle(copy_control_raw(template_control));
}

} // namespace platform

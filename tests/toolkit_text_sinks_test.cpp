// Every place the toolkit hands a text to Qt: a text of megabytes is laid
// out only as far as its widget (or the screen, for titles and tips) can
// show it, while what the program set reads back whole; a short text is
// handed over exactly as before; captions, message boxes and tips show tags
// as written and never load the picture a tag names.
#include "platform/controls.h"
#include "platform/desktop.h"
#include "platform/form_library.h"
#include "platform/handler_registry.h"
#include "platform/lifetime.h"
#include "platform/qt_text.h"
#include "platform/text_util.h"
#include "platform/tray_icon.h"
#include "platform/window.h"
#include "platform/window_registry.h"
#include "platform/window_widget.h"
#include "tests/support/file_open_watch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Must equal the "window" value in the JSON below: loading the window and binding its handlers
// both go by this name.
constexpr const char* kWindow = "TextSinksTestWindow";

// A u8 literal has its own character type in C++20, so it needs this cast to reach an interface
// that takes char. The length is found by looking for the terminating zero, so the text must not
// contain one.
std::string_view utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Called by SetUp before every test, but the static runs the registration once per process and
// keeps its result. A failed assertion returns from this function alone; SetUp goes on to its own
// check that the window loaded.
void register_form() {
    // The controls are chosen as cases. "行距标签" has a line pitch, "宽编辑框" is far wider than the
    // window, and the two boxes on page 1 have the same sizes as "多行编辑框" and "超级编辑框" so that their
    // cuts can be compared. Only the three edit boxes outside the pages declare a text_changed
    // event.
    static const bool registered = platform::add_form_file("text_sinks_test_window.json", utf8(u8R"({
        "window": "TextSinksTestWindow",
        "form": {"id": 1, "caption": "测试", "place": [50, 50, 500, 400]},
        "controls": [
            {"id": 2, "name": "按钮", "kind": "button", "place": [10, 10, 80, 30], "text": "甲"},
            {"id": 3, "name": "标签", "kind": "label", "place": [10, 50, 100, 20], "text": "乙"},
            {"id": 4, "name": "透明标签", "kind": "transparent_label", "place": [10, 80, 100, 40]},
            {"id": 5, "name": "行距标签", "kind": "label", "place": [120, 10, 80, 90], "line_pitch": 22,
             "text": "账号：\n\n密码："},
            {"id": 6, "name": "编辑框", "kind": "edit_box", "place": [10, 130, 120, 24],
             "events": {"text_changed": "text_changed"}},
            {"id": 7, "name": "多行编辑框", "kind": "edit_box", "place": [10, 160, 200, 80], "multi_line": true,
             "events": {"text_changed": "text_changed"}},
            {"id": 8, "name": "选择框", "kind": "check_box", "place": [220, 10, 100, 20], "text": "丙"},
            {"id": 9, "name": "单选框", "kind": "radio_button", "place": [220, 40, 100, 20], "text": "丁"},
            {"id": 10, "name": "分组框", "kind": "group_box", "place": [220, 70, 150, 60], "text": "戊"},
            {"id": 11, "name": "超级编辑框", "kind": "rich_text_box", "place": [220, 140, 250, 100]},
            {"id": 12, "name": "汽球提示框", "kind": "balloon_tip"},
            {"id": 13, "name": "宽编辑框", "kind": "edit_box", "place": [10, 250, 1600, 24],
             "events": {"text_changed": "text_changed"}},
            {"id": 14, "name": "选择夹", "kind": "page_container", "place": [10, 280, 260, 110],
             "pages": ["一", "二"]},
            {"id": 15, "name": "二页多行编辑框", "kind": "edit_box", "parent": "选择夹", "page": 1,
             "place": [0, 0, 200, 80], "multi_line": true},
            {"id": 16, "name": "二页超级编辑框", "kind": "rich_text_box", "parent": "选择夹", "page": 1,
             "place": [0, 0, 250, 100]}
        ]})"));
    ASSERT_TRUE(registered);
}

// Adds whole pieces until the length is reached, so a multi-byte character is not split and the
// result may be slightly longer than asked: "abc" with 7 gives 9 bytes. The piece must not be
// empty, or the loop would not end.
std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) {
        text += piece;
    }
    return text;
}

// Encodes the picture in memory, so the tray tests need no image file on disk. The buffer writes
// into the array it points to, which is then returned.
QByteArray png_bytes() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The note that ends a cut text. It gives the size in bytes of the whole text the program set, not
// of the part shown, so tests pass the length of the original string.
QString mark_of(std::size_t bytes) {
    return platform::to_qstring("……（共" + std::to_string(bytes) + "字节）");
}

// How much of its text a sink may hold, measured in the sink's own terms.
enum class Room {
    box,      // no more characters than the widget's box has pixels
    scrolled, // 200 lines of the box's width at one pixel a character, then the mark
    title,    // one line of the screen
    screen,   // the screen's pixels
};

// One way for text to reach Qt, described by functions so that one test body can run over every
// kind of control. The functions take the window as an argument because each test loads a new one.
struct Sink {
    const char* what;
    std::function<void(const platform::Window&, std::string_view)> set;
    std::function<std::string(const platform::Window&)> read; // what the program set
    std::function<QWidget*(const platform::Window&)> widget;
    std::function<QString(QWidget*)> held; // what Qt holds
    Room room;
    // The short text is the same for each sink, but what Qt must be given differs. Where Qt would
    // take "&" as an access key mark it is doubled, and a balloon tip gets a "<qt>" prefix; the
    // other sinks get the text unchanged.
    const char* short_held; // what Qt holds for the short text
};

QWidget* top_of(const platform::Window& w) {
    return platform::detail::find_window_widget(w.instance());
}

QWidget* control_widget(const platform::Window& w, const char* name) {
    return w.control(name).widget();
}

// Push buttons, check boxes and radio buttons share this base class, so one reader serves the
// three.
QString button_text(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w)->text();
}

// To cover a new sink, add a row here: the tests that loop over this table pick it up, and those
// about widths select rows by Room::scrolled.
std::vector<Sink> sinks() {
    using W = const platform::Window&;
    using T = std::string_view;
    const auto label_text = [](QWidget* w) { return qobject_cast<QLabel*>(w)->text(); };
    return {
        {"button", [](W w, T t) { w.button("按钮").set_caption(t); },
         [](W w) { return w.button("按钮").caption(); }, [](W w) { return control_widget(w, "按钮"); },
         button_text, Room::box, "甲&&乙 x<2"},
        {"button with access key", [](W w, T t) { w.button("按钮").set_caption_with_access_key(t); },
         [](W w) { return w.button("按钮").caption(); }, [](W w) { return control_widget(w, "按钮"); },
         button_text, Room::box, "甲&乙 x<2"},
        {"label", [](W w, T t) { w.label("标签").set_caption(t); },
         [](W w) { return w.label("标签").caption(); }, [](W w) { return control_widget(w, "标签"); },
         label_text, Room::box, "甲&乙 x<2"},
        {"transparent label", [](W w, T t) { w.label("透明标签").set_caption(t); },
         [](W w) { return w.label("透明标签").caption(); }, [](W w) { return control_widget(w, "透明标签"); },
         label_text, Room::box, "甲&乙 x<2"},
        {"drawn label", [](W w, T t) { w.label("行距标签").set_caption(t); },
         [](W w) { return w.label("行距标签").caption(); }, [](W w) { return control_widget(w, "行距标签"); },
         label_text, Room::box, "甲&乙 x<2"},
        {"edit box", [](W w, T t) { w.edit_box("编辑框").set_text(t); },
         [](W w) { return w.edit_box("编辑框").text(); }, [](W w) { return control_widget(w, "编辑框"); },
         [](QWidget* w) { return qobject_cast<QLineEdit*>(w)->text(); }, Room::scrolled, "甲&乙 x<2"},
        {"wide edit box", [](W w, T t) { w.edit_box("宽编辑框").set_text(t); },
         [](W w) { return w.edit_box("宽编辑框").text(); }, [](W w) { return control_widget(w, "宽编辑框"); },
         [](QWidget* w) { return qobject_cast<QLineEdit*>(w)->text(); }, Room::scrolled, "甲&乙 x<2"},
        {"multi-line edit box", [](W w, T t) { w.edit_box("多行编辑框").set_text(t); },
         [](W w) { return w.edit_box("多行编辑框").text(); },
         [](W w) { return control_widget(w, "多行编辑框"); },
         [](QWidget* w) { return qobject_cast<QPlainTextEdit*>(w)->toPlainText(); }, Room::scrolled,
         "甲&乙 x<2"},
        {"check box", [](W w, T t) { w.check_box("选择框").set_caption(t); },
         [](W w) { return w.check_box("选择框").caption(); }, [](W w) { return control_widget(w, "选择框"); },
         button_text, Room::box, "甲&&乙 x<2"},
        {"radio button", [](W w, T t) { w.radio_button("单选框").set_caption(t); },
         [](W w) { return w.radio_button("单选框").caption(); },
         [](W w) { return control_widget(w, "单选框"); }, button_text, Room::box, "甲&&乙 x<2"},
        {"group box", [](W w, T t) { w.group_box("分组框").set_caption(t); },
         [](W w) { return w.group_box("分组框").caption(); }, [](W w) { return control_widget(w, "分组框"); },
         [](QWidget* w) { return qobject_cast<QGroupBox*>(w)->title(); }, Room::box, "甲&&乙 x<2"},
        {"rich text box",
         [](W w, T t) {
             // This row and the next use the same control, so each sets the format it needs first.
             // Otherwise the result would depend on which row ran before.
             const auto box = w.rich_text_box("超级编辑框");
             box.set_content_format(platform::RichTextBox::Format::rtf);
             box.set_rtf(t);
         },
         [](W w) { return w.rich_text_box("超级编辑框").content(); },
         [](W w) { return control_widget(w, "超级编辑框"); },
         [](QWidget* w) { return qobject_cast<QTextEdit*>(w)->toPlainText(); }, Room::scrolled, "甲&乙 x<2"},
        {"plain rich text box",
         [](W w, T t) {
             const auto box = w.rich_text_box("超级编辑框");
             box.set_content_format(platform::RichTextBox::Format::plain);
             box.set_content(t);
         },
         [](W w) { return w.rich_text_box("超级编辑框").content(); },
         [](W w) { return control_widget(w, "超级编辑框"); },
         [](QWidget* w) { return qobject_cast<QTextEdit*>(w)->toPlainText(); }, Room::scrolled, "甲&乙 x<2"},
        {"window caption", [](W w, T t) { w.set_caption(t); }, [](W w) { return w.caption(); },
         [](W w) { return top_of(w); }, [](QWidget* w) { return w->windowTitle(); }, Room::title,
         "甲&乙 x<2"},
        {"balloon tip", [](W w, T t) { w.balloon_tip("汽球提示框").set_tip(w.control("按钮"), t); },
         [](W w) { return w.balloon_tip("汽球提示框").tip(w.control("按钮")); },
         [](W w) { return control_widget(w, "按钮"); }, [](QWidget* w) { return w->toolTip(); }, Room::screen,
         "<qt>甲&乙 x<2"},
        {"tray tooltip",
         [](W w, T t) {
             // The tooltip is not held by a widget of the window, so the two readers of this row
             // ignore their arguments and ask the platform. The window's widget is given only so
             // that the row has one to check and grab.
             const QByteArray png = png_bytes();
             // A fatal assertion inside a lambda leaves the lambda, not the test, so the checks
             // after the call still run.
             ASSERT_TRUE(platform::set_tray_icon(w, std::string_view(png.constData(), png.size()), t));
         },
         [](W) { return platform::tray_icon_tooltip(); }, [](W w) { return top_of(w); },
         [](QWidget*) { return platform::detail::tray_icon_handed_tooltip(); }, Room::screen, "甲&乙 x<2"},
    };
}

class ToolkitTextSinks : public ::testing::Test {
protected:
    void SetUp() override {
        // The form has to be known before load_window() can find it by name.
        register_form();
        platform::set_exit_when_last_window_destroyed(false);
        // Makes the tray row independent of whether the desktop running the tests has a tray.
        // TearDown takes the override away again.
        platform::set_tray_available_for_tests(true);
        window = platform::load_window(kWindow);
        ASSERT_TRUE(window.exists());
        // A Qt widget counts as visible only if its ancestors are shown, and the test of the
        // hidden page relies on isVisible() telling the pages apart.
        window.set_visible(true);
    }
    void TearDown() override {
        platform::set_tray_available_for_tests(std::nullopt);
        for (const auto& w : platform::loaded_windows()) {
            w.destroy();
        }
        // Deletions posted by destroy() would otherwise wait for an event loop that does not run
        // between tests.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::reset_lifetime_for_tests();
    }

    platform::Window window;
};

// The largest number of characters a sink may hold. It is measured from the live widget, so it
// follows a resize, and it is a generous bound: a contents area of 80 by 30 allows 2400
// characters.
qsizetype room_of(Room room, QWidget* widget) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    switch (room) {
    case Room::box:
        return static_cast<qsizetype>(widget->contentsRect().width()) * widget->contentsRect().height();
    case Room::scrolled:
        // The last 20 are for the mark, which is 7 characters plus the digits of the size, or 15
        // for a text of ten million bytes. A contents width of 100 gives 102 * 200 + 20 = 20420.
        return static_cast<qsizetype>(widget->contentsRect().width() + 2) * 200 + 20;
    case Room::title:
        return screen.width() + 2;
    case Room::screen:
        return static_cast<qsizetype>(screen.width()) * screen.height();
    }
    // Each enumerator returns above. A value outside them would give no room at all, so any text
    // held would fail the check.
    return 0;
}

// The huge text goes in before the short one on purpose: the short text must then replace it
// completely, with no cut or mark left over from the longer one.
TEST_F(ToolkitTextSinks, AHugeTextIsHeldOnlyAsFarAsItsSinkShowsAndAShortOneAsBefore) {
    const std::string huge = repeated("甲乙丙1", 10'000'000);
    const std::string short_text = "甲&乙 x<2";
    for (const Sink& sink : sinks()) {
        SCOPED_TRACE(sink.what);
        QWidget* widget = sink.widget(window);
        ASSERT_NE(widget, nullptr);

        sink.set(window, huge);
        EXPECT_EQ(sink.read(window), huge) << "what the program set reads back whole";
        const QString held = sink.held(widget);
        // An empty text would pass the upper bound below, so this makes sure that something is
        // shown.
        EXPECT_GT(held.size(), 0);
        EXPECT_LE(held.size(), room_of(sink.room, widget));
        if (sink.room == Room::scrolled) {
            EXPECT_TRUE(held.endsWith(mark_of(huge.size()))) << "a box that scrolls shows where it cut";
        }
        widget->grab(); // lays out what is held

        sink.set(window, short_text);
        EXPECT_EQ(sink.held(widget), platform::to_qstring(sink.short_held));
        // Compared with the text as it was set, so the doubled "&" or the "<qt>" that Qt was given
        // must not leak back to the program.
        EXPECT_EQ(sink.read(window), short_text);
    }
}

// A line cut in its middle (the help box's addresses) is what the toolkit
// would make of the whole text, laid out only from as much of either end as
// the line can show.
TEST_F(ToolkitTextSinks, ATextElidedInItsMiddleIsTheWholeTextsElision) {
    const QFont font = QApplication::font();
    // The rows cover a text that fits, long ones, a width of zero and uneven glyphs. In the last,
    // 10,000 narrow letters are followed by 10,000 wide ones, so the two ends of a 40 pixel line
    // fit different numbers of characters.
    const struct {
        const char* what;
        QString text;
        int width;
    } cases[] = {
        {"short, shown whole", QStringLiteral("http://127.0.0.1/help/"), 400},
        {"a long address",
         QStringLiteral("http://127.0.0.1/") + QString(20'000, u'a') + QStringLiteral("/end.html"), 300},
        {"Chinese", QString(20'000, QChar(0x7532)) + QStringLiteral("\u4e59\u4e19"), 250},
        {"a line of no room", QString(5'000, u'x'), 0},
        {"mixed, narrow line", QString(10'000, u'i') + QString(10'000, u'W'), 40},
    };
    for (const auto& c : cases) {
        // Qt's elision of the whole text is the reference, and the result must match it character
        // for character. Taking too few characters from either end would show up as a difference.
        EXPECT_EQ(platform::elided_text(c.text, font, c.width),
                  QFontMetrics(font).elidedText(c.text, Qt::ElideMiddle, c.width))
            << c.what;
    }
}

// The place of a box decides how much it shows: a larger box shows more of
// a cut text, and a copy of the control holds the whole text too.
TEST_F(ToolkitTextSinks, ACutCaptionFollowsItsBoxAndGoesWholeIntoCopies) {
    const std::string huge = repeated("甲乙丙1", 1'000'000);
    const auto button = window.button("按钮");
    auto* widget = qobject_cast<QAbstractButton*>(button.widget());
    button.set_caption(huge);
    // Measured at the size from the form, 80 by 30. The move to 400 by 60 gives ten times the
    // area, and the held text must grow without the caption being set again.
    const qsizetype small = widget->text().size();
    button.move({}, {}, 400, 60);
    EXPECT_GT(widget->text().size(), small);
    EXPECT_LE(widget->text().size(), room_of(Room::box, widget));

    const auto copy = platform::copy_control(button);
    // A copy made from the text Qt holds would have only the cut part, so this shows that the
    // caption is copied from what the program set.
    EXPECT_EQ(copy.caption(), huge);
    // The bound is taken from the original's widget, which holds because the copy is expected to
    // have the same size.
    EXPECT_LE(qobject_cast<QAbstractButton*>(copy.widget())->text().size(), room_of(Room::box, widget));
}

// Every box that scrolls shows more of a cut text when it is wider and less
// when it is narrower; the text is the same, so no change is raised.
TEST_F(ToolkitTextSinks, ACutTextFollowsItsBoxWidthWithoutRaisingAChange) {
    // Static, so that the handler can use it without a capture and it outlives the test body. It
    // is compared with an earlier reading and not with a fixed number.
    static int changes = 0;
    platform::bind_handler(kWindow, "text_changed", [] { ++changes; });
    const std::string huge = repeated("甲乙丙1", 1'000'000);
    for (const Sink& sink : sinks()) {
        // Five rows remain: the three edit boxes and the rich text box in its two formats.
        if (sink.room != Room::scrolled) {
            continue;
        }
        SCOPED_TRACE(sink.what);
        QWidget* widget = sink.widget(window);
        const QRect place = widget->geometry();
        sink.set(window, huge);
        const qsizetype held = sink.held(widget).size();
        // Setting the text may itself raise changes, so the count is taken afterwards. Only what
        // the two resizes add matters.
        const int changes_when_set = changes;

        // Resizes the Qt widget directly, not through the toolkit's move(), so the cut has to
        // follow the widget's own resize. An edit box 120 wide becomes 15 wide.
        widget->resize(place.width() / 8, place.height());
        const QString narrow = sink.held(widget);
        EXPECT_LT(narrow.size(), held);
        // The narrower text must be cut anew from the original with its mark at the end; trimming
        // what was already held would lose the mark.
        EXPECT_TRUE(narrow.endsWith(mark_of(huge.size())));
        widget->resize(place.size());
        // Going back to the old width must give the old length again, so the cut depends on the
        // present width and not on the sizes in between.
        EXPECT_EQ(sink.held(widget).size(), held);
        EXPECT_EQ(changes, changes_when_set) << "a new size is no change of the text";
        EXPECT_EQ(sink.read(window), huge);
    }
    platform::unbind_handler(kWindow, "text_changed");
}

// A box on a page not shown yet is cut to its own size, as the same box on a
// page shown is, and keeps that cut when its page opens.
TEST_F(ToolkitTextSinks, ABoxOnAHiddenPageIsCutToItsOwnSize) {
    const std::string huge = repeated("甲乙丙1", 1'000'000);
    const auto pages = window.page_container("选择夹");
    // The boxes under test are on page 1, so page 0 must be open while their texts are set.
    pages.set_current_page(0);
    struct Pair {
        const char* hidden;
        const char* shown;
        std::function<QString(QWidget*)> held;
    };
    const auto edit_held = [](QWidget* w) { return qobject_cast<QPlainTextEdit*>(w)->toPlainText(); };
    const auto rich_held = [](QWidget* w) { return qobject_cast<QTextEdit*>(w)->toPlainText(); };
    // Each pair has the same kind and size in the form, 200 by 80 and 250 by 100, which is what
    // makes equal texts the right expectation.
    const Pair pairs[] = {{"二页多行编辑框", "多行编辑框", edit_held},
                          {"二页超级编辑框", "超级编辑框", rich_held}};
    window.edit_box("二页多行编辑框").set_text(huge);
    window.edit_box("多行编辑框").set_text(huge);
    window.rich_text_box("二页超级编辑框").set_rtf(huge);
    window.rich_text_box("超级编辑框").set_rtf(huge);
    // Confirms the premise: if the box were already visible here, the comparison below would say
    // nothing about hidden pages.
    ASSERT_FALSE(window.control("二页多行编辑框").widget()->isVisible());
    pages.set_current_page(1);
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.hidden);
        QWidget* hidden = window.control(pair.hidden).widget();
        ASSERT_TRUE(hidden->isVisible());
        EXPECT_EQ(pair.held(hidden), pair.held(window.control(pair.shown).widget()));
    }
}

// The bound of a font that draws on a denser surface is its own.
TEST_F(ToolkitTextSinks, AFontIsMeasuredAtTheResolutionOfItsSurface) {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The size is in points, so its size in pixels depends on the resolution of the surface. A
    // size set in pixels would give the same result for both images.
    font.setPointSize(17);
    QImage at96(1, 1, QImage::Format_RGB32);
    // Qt takes dots per metre: 3780 * 0.0254 is about 96 dots per inch, and 7559 * 0.0254 about
    // 192.
    at96.setDotsPerMeterX(3780);
    at96.setDotsPerMeterY(3780);
    QImage at192(1, 1, QImage::Format_RGB32);
    at192.setDotsPerMeterX(7559);
    at192.setDotsPerMeterY(7559);
    const std::int64_t chars96 = platform::visible_characters(QFont(font, &at96), 1000);
    const std::int64_t chars192 = platform::visible_characters(QFont(font, &at192), 1000);
    // Requires fewer than two thirds as many characters at double density, where about half is
    // expected. With 60 and 30 this is 90 < 120; if the surface were ignored, 60 and 60 would give
    // 180 < 120 and fail. Multiplying avoids rounding from a division.
    EXPECT_LT(chars192 * 3, chars96 * 2) << chars192 << " at 192 dpi, " << chars96 << " at 96";
}

TEST_F(ToolkitTextSinks, AnEditBoxKeepsWhatThePlayerTypedOverTheTextSet) {
    const std::string huge = repeated("甲乙丙1", 1'000'000);
    for (const char* name : {"编辑框", "多行编辑框"}) {
        SCOPED_TRACE(name);
        const auto box = window.edit_box(name);
        box.set_text(huge);
        ASSERT_EQ(box.text(), huge);
        QWidget* widget = box.widget();
        widget->setFocus();
        // The edit widgets insert the event's text, not its key code, so the "a" has to be given
        // here as well.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(widget, &press);
        const QString shown = qobject_cast<QLineEdit*>(widget)
                                  ? qobject_cast<QLineEdit*>(widget)->text()
                                  : qobject_cast<QPlainTextEdit*>(widget)->toPlainText();
        // Neither the repeated text nor the cut mark contains an "a", so finding one proves that
        // the key was accepted.
        EXPECT_TRUE(shown.contains(QLatin1Char('a')));
        // Until now the box gave back the whole text it was set. Once the player edits it, what is
        // shown becomes the text, so the long original must no longer be returned.
        EXPECT_EQ(box.text(), platform::to_gbk(shown));
    }
}

TEST_F(ToolkitTextSinks, AFortyMegabyteWindowCaptionGivesTheTitleBarOneScreenLine) {
    const std::string huge = repeated("角色名", 40'000'000);
    window.set_caption(huge);
    EXPECT_EQ(window.caption(), huge);
    EXPECT_LE(top_of(window)->windowTitle().size(), QGuiApplication::primaryScreen()->geometry().width() + 2);
    // The length check alone would accept an empty title, so this also requires the start of the
    // caption to be what is kept.
    EXPECT_TRUE(platform::to_gbk(top_of(window)->windowTitle()).starts_with("角色名角色名"));
}

// Tags in a server's text reach labels, the fallback message box and tips as
// written, and the picture they name is never read.
class ServerTagsInSinks : public ToolkitTextSinks {
protected:
    // The tag names the watched file, so reading the tag as markup and loading its picture would
    // count as an opening. The bold part adds a second tag that would vanish from the text if it
    // were interpreted.
    std::string picture_tag() const { return "<img src=\"" + file.path() + "\"> <b>名</b>"; }
    test_support::FileOpenWatch file;
};

TEST_F(ServerTagsInSinks, ALabelShowsThemAsText) {
    // Checked first in each of these tests, because a count of zero openings proves nothing if the
    // watch is not working.
    ASSERT_TRUE(file.ready());
    const auto label = window.label("标签");
    label.set_caption(picture_tag());
    auto* widget = qobject_cast<QLabel*>(label.widget());
    // A QLabel guesses the format by default and would take this text for markup, so the plain
    // format must be set explicitly.
    EXPECT_EQ(widget->textFormat(), Qt::PlainText);
    EXPECT_EQ(widget->text(), platform::to_qstring(picture_tag()));
    // Painting is forced before the openings are counted, since a picture might not be loaded
    // until the label is laid out.
    widget->grab();
    EXPECT_EQ(file.openings(), 0);
}

TEST_F(ServerTagsInSinks, TheFallbackMessageBoxShowsThemAsText) {
    ASSERT_TRUE(file.ready());
    // With an empty hook the call below goes to the real Qt box, which is what this test has to
    // look at.
    platform::set_plain_message_box_hook({});
    // Starts as a value other than the expected one, so the format check cannot pass unless the
    // box was read.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    bool seen = false;
    // The box's own loop runs this watch. A box that is not the active modal
    // widget by the watch's last look is closed all the same, so the test
    // fails rather than waiting on it for ever.
    constexpr int kLooks = 200;
    // Counts the looks that found no active box. At 10 ms a look, the limit of 200 comes to about
    // two seconds.
    int looks = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = true;
            // The properties are copied while the box is open, because done() ends its loop and
            // the box may not exist once the call returns.
            format = box->textFormat();
            shown = box->text();
            box->grab();
            box->done(QMessageBox::Ok);
            return;
        }
        if (++looks < kLooks) {
            return;
        }
        // Closes visible message boxes without setting seen. The blocked call then returns, and
        // the assertion after it reports the failure.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                box->done(QMessageBox::Ok);
            }
        }
    });
    // Has to start before the next call, which does not return until the box is closed from within
    // the timer's handler.
    watch.start();
    platform::show_plain_message_box("标题", picture_tag());
    watch.stop();
    ASSERT_TRUE(seen) << "the box was not the active modal widget";
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, platform::to_qstring(picture_tag()));
    EXPECT_EQ(file.openings(), 0);
}

TEST_F(ServerTagsInSinks, TipsShowThemAsText) {
    ASSERT_TRUE(file.ready());
    // A balloon tip written by the game, with the server's text escaped in it.
    const platform::Control target = window.control("按钮");
    // The font tag and the line break are the game's own markup and must work, while the escaped
    // part must come out as literal text. Both are in one string, so the toolkit cannot simply
    // treat the whole tip as plain.
    window.balloon_tip("汽球提示框")
        .set_tip(target, "<font color=yellow>" + platform::escape_markup(picture_tag()) + "</font><br>名");
    QTextDocument tip;
    // Parses the tooltip as the markup Qt would show. If the escaping were lost, the picture tag
    // would be missing from the plain text compared below.
    tip.setHtml(target.widget()->toolTip());
    EXPECT_EQ(platform::to_gbk(tip.toPlainText()), picture_tag() + "\n名");

    const QByteArray png = png_bytes();
    // Here the text is passed unescaped, unlike in the balloon tip, so the toolkit itself has to
    // turn it into markup. The "\r\n" must come out as a single line break.
    ASSERT_TRUE(platform::set_tray_icon(window, std::string_view(png.constData(), png.size()),
                                        picture_tag() + "\r\n区一"));
    const QString handed = platform::detail::tray_icon_handed_tooltip();
    QTextDocument tray_tip;
    ASSERT_TRUE(Qt::mightBeRichText(handed))
        << "Qt reads the tooltip as markup: it must be markup of the text";
    tray_tip.setHtml(handed);
    EXPECT_EQ(platform::to_gbk(tray_tip.toPlainText()), picture_tag() + "\n区一");
    tray_tip.size(); // lays it out
    EXPECT_EQ(file.openings(), 0);
}

} // namespace

// Selecting and copying on the help page, through the real box and the real
// page program, as a player's mouse and keys do it: a drag, a double-click
// and Ctrl+A select, the program draws the selection in the box's
// highlight, Ctrl+C copies exactly the text selected, every selection fills
// the primary selection where the platform has one (X11, tried on Xvfb), a
// right-click on a link copies its address, and a click on a link still
// follows it. A drag over a table's cells takes them in the page's order,
// as a browser does, and copies them as Ctrl+A does.

#include "platform/qt_text.h"
#include "platform/web_browser_box.h"
#include "tests/support/browser_clicks.h"
#include "tests/support/help_page_box.h"
#include "tests/support/wait_until.h"
#include "tests/support/xvfb_child.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Link = platform::WebBrowserBox::Link;

// A line of words in a large face, two of them links: the places the
// gestures aim at. A second paragraph below, without links.
const std::string kPage = "<html><head><meta charset=\"gbk\"></head><body style=\"font-size: 32px\">"
                          "<p><a href=\"first.html\">alpha</a> beta gamma "
                          "<a href=\"sub/fourth.html?x=1#part\">delta</a> epsilon</p>"
                          "<p>第二行 zeta</p></body></html>";
const char* const kFirstHref = "first.html";
const char* const kFourthHref = "sub/fourth.html?x=1#part";

class WebBrowserBoxSelection : public test_support::HelpPageBoxFixture {
protected:
    void SetUp() override {
        HelpPageBoxFixture::SetUp();
        m_server.on("/help/first.html", test_support::Reply("<html><body><p>one</p></body></html>"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Clipboard);
    }

    void show_page() {
        ASSERT_TRUE(navigate_to(kPage));
        ASSERT_EQ(browser().shown(), platform::WebBrowserBox::Shown::page);
        ASSERT_TRUE(link(kFirstHref) && link(kFourthHref)) << "both links are on the first screen";
    }

    QWidget* viewport() const {
        auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
        return area != nullptr ? area->viewport() : nullptr;
    }

    std::optional<Link> link(const std::string& href) const {
        for (const Link& each : browser().links()) {
            if (each.href == href) {
                return each;
            }
        }
        return std::nullopt;
    }

    // Where a link's first and last letters are, and a point in the plain
    // text between the two links: a fifth of " beta gamma " is in "beta".
    QPoint left_of(const Link& each) const { return {each.x + 1, each.y + each.height / 2}; }
    QPoint right_of(const Link& each) const { return {each.x + each.width - 1, each.y + each.height / 2}; }
    QPoint in_beta() const {
        const Link first = *link(kFirstHref);
        const Link fourth = *link(kFourthHref);
        const int gap = fourth.x - (first.x + first.width);
        return {first.x + first.width + gap / 5, first.y + first.height / 2};
    }
    // On the second paragraph's first character, nearer its start.
    QPoint below() const {
        const Link first = *link(kFirstHref);
        return {first.x + 4, first.y + first.height * 3 / 2};
    }

    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) const {
        const QPointF point(at);
        QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &event);
    }
    void press(const QPoint& at) const {
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    void release(const QPoint& at) const {
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void click(const QPoint& at) const {
        press(at);
        release(at);
    }
    void drag(const QPoint& from, const QPoint& to) const {
        press(from);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        release(to);
    }
    void double_click(const QPoint& at) const {
        click(at);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(at);
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) const {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(browser().widget(), &event);
    }

    // The clipboard's text (GBK), once it is `expected` or the wait is over.
    static std::string clipboard_once(const std::string& expected,
                                      QClipboard::Mode mode = QClipboard::Clipboard) {
        const auto text = [mode] { return platform::to_gbk(QGuiApplication::clipboard()->text(mode)); };
        test_support::wait_until([&] { return text() == expected; }, 10'000);
        return text();
    }

    // The box's viewport as drawn: where its highlight colour shows.
    QRect highlighted() const {
        const QRgb highlight = browser().widget()->palette().color(QPalette::Highlight).rgb();
        const QImage drawn = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect found;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (drawn.pixel(x, y) == highlight) {
                    found |= QRect(x, y, 1, 1);
                }
            }
        }
        return found;
    }

    struct Gesture {
        const char* what;
        std::function<void()> make;
        std::string selected; // GBK
    };
    // The same page and the same gestures for every way the text is taken.
    std::vector<Gesture> gestures() const {
        return {
            {"a drag across words, starting on a link",
             [this] { drag(left_of(*link(kFirstHref)), right_of(*link(kFourthHref))); },
             "alpha beta gamma delta"},
            {"a drag backwards", [this] { drag(right_of(*link(kFourthHref)), left_of(*link(kFirstHref))); },
             "alpha beta gamma delta"},
            {"a drag from a link to the next paragraph",
             [this] { drag(left_of(*link(kFourthHref)), below()); }, "delta epsilon\n"},
            {"a drag out above the page's start",
             [this] { drag(right_of(*link(kFourthHref)), QPoint(viewport()->width() / 2, -5000)); },
             "alpha beta gamma delta"},
            {"a drag out past the page's end",
             [this] { drag(left_of(*link(kFourthHref)), QPoint(-40, 5000)); }, "delta epsilon\n第二行 zeta"},
            {"a double-click on a word", [this] { double_click(in_beta()); }, "beta"},
            {"Ctrl+A", [this] { key(Qt::Key_A); }, "alpha beta gamma delta epsilon\n第二行 zeta"},
        };
    }
};

// What a gesture selects is what Ctrl+C puts on the clipboard, exactly.
TEST_F(WebBrowserBoxSelection, CtrlCCopiesExactlyWhatAGestureSelected) {
    for (const Gesture& gesture : gestures()) {
        show_page();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Clipboard);
        gesture.make();
        key(Qt::Key_C);
        EXPECT_EQ(clipboard_once(gesture.selected), gesture.selected) << gesture.what;
    }
}

// The program draws the selection in the box's highlight, on the words
// selected only; a click elsewhere clears it.
TEST_F(WebBrowserBoxSelection, TheSelectionIsDrawnInTheBoxsHighlight) {
    show_page();
    EXPECT_TRUE(highlighted().isEmpty());
    const Link first = *link(kFirstHref);
    const Link fourth = *link(kFourthHref);
    drag(left_of(first), right_of(fourth));
    ASSERT_TRUE(test_support::wait_until([&] { return !highlighted().isEmpty(); }, 10'000));
    const QRect drawn = highlighted();
    const QRect words(QPoint(first.x, first.y), QPoint(fourth.x + fourth.width, fourth.y + fourth.height));
    EXPECT_TRUE(words.adjusted(-2, -2, 2, 2).contains(drawn))
        << "drawn at " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    EXPECT_GT(drawn.width(), words.width() * 9 / 10);

    click(below());
    EXPECT_TRUE(test_support::wait_until([&] { return highlighted().isEmpty(); }, 10'000));

    // The page laid out again at another width keeps what was selected; a
    // page shown anew has nothing selected.
    key(Qt::Key_A);
    ASSERT_TRUE(test_support::wait_until([&] { return !highlighted().isEmpty(); }, 10'000));
    auto* area = qobject_cast<QAbstractScrollArea*>(browser().widget());
    const QSize before = area->viewport()->size();
    area->resize(area->width() - 40, area->height());
    // A hidden page's box gets no resize event of its own.
    QResizeEvent resized(area->viewport()->size(), before);
    QCoreApplication::sendEvent(area->viewport(), &resized);
    ASSERT_TRUE(test_support::wait_until([&] { return browser().complete(); }, 30'000));
    EXPECT_FALSE(highlighted().isEmpty()) << "kept through the new width";
    show_page();
    EXPECT_TRUE(highlighted().isEmpty()) << "dropped with the page";
}

// A paragraph, a table of two rows of two cells, and a paragraph: each
// word a link, so the gestures find it.
const std::string kTablePage =
    "<html><head><meta charset=\"gbk\"></head><body style=\"font-size: 32px\">"
    "<p><a href=\"intro.html\">Intro</a></p>"
    "<table cellpadding=\"4\"><tr><td><a href=\"sword.html\">Sword</a></td><td><a "
    "href=\"weapon.html\">weapon</a></td></tr>"
    "<tr><td><a href=\"shield.html\">Shield</a></td><td><a href=\"armour.html\">armour</a></td></tr></table>"
    "<p><a href=\"after.html\">After</a></p></body></html>";

class WebBrowserBoxTableSelection : public WebBrowserBoxSelection {
protected:
    void show_table() {
        m_shown_links.clear();
        ASSERT_TRUE(navigate_to(kTablePage));
        for (const char* href :
             {"intro.html", "sword.html", "weapon.html", "shield.html", "armour.html", "after.html"}) {
            const std::optional<Link> shown = link(href);
            ASSERT_TRUE(shown) << href << " is on the first screen";
            m_shown_links[href] = *shown;
        }
    }
    QPoint start_of(const char* href) const { return left_of(m_shown_links.at(href)); }
    QPoint end_of(const char* href) const { return right_of(m_shown_links.at(href)); }

    // Pixels of the box's highlight colour within a link's text, where the
    // page showed it first (a screen drawn again may come without its
    // links for a moment).
    int highlighted_on(const char* href) const {
        const Link& on = m_shown_links.at(href);
        const QRgb highlight = browser().widget()->palette().color(QPalette::Highlight).rgb();
        const QImage drawn = viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int found = 0;
        for (int y = on.y; y < std::min(drawn.height(), on.y + on.height); ++y) {
            for (int x = on.x; x < std::min(drawn.width(), on.x + on.width); ++x) {
                found += drawn.pixel(x, y) == highlight ? 1 : 0;
            }
        }
        return found;
    }

    std::map<std::string, Link> m_shown_links;
};

// A drag over a table's cells takes them in the page's order and copies
// them as Ctrl+A does: a tab between the cells of a row, a line between
// rows; one that ends in a cell takes the cells before it and that cell up
// to the pointer, not the whole table; one within a cell, its text.
TEST_F(WebBrowserBoxTableSelection, ADragOverCellsCopiesThemInThePagesOrder) {
    const struct {
        const char* what;
        const char* from;
        bool from_start; // of the link's text, or its end
        const char* to;
        bool to_start;
        std::string copied;
    } cases[] = {
        {"a drag across the cells", "sword.html", true, "armour.html", false,
         "Sword\tweapon\nShield\tarmour"},
        {"a drag backwards across the cells", "armour.html", false, "sword.html", true,
         "Sword\tweapon\nShield\tarmour"},
        {"a drag from a paragraph into a cell", "intro.html", true, "shield.html", false,
         "Intro\nSword\tweapon\nShield"},
        {"a drag from a cell out past the table", "weapon.html", true, "after.html", false,
         "weapon\nShield\tarmour\nAfter"},
        {"a drag backwards from a paragraph into a cell", "after.html", false, "armour.html", true,
         "armour\nAfter"},
        {"a drag within one cell", "shield.html", true, "shield.html", false, "Shield"},
    };
    for (const auto& c : cases) {
        show_table();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Clipboard);
        drag(c.from_start ? start_of(c.from) : end_of(c.from), c.to_start ? start_of(c.to) : end_of(c.to));
        key(Qt::Key_C);
        EXPECT_EQ(clipboard_once(c.copied), c.copied) << c.what;
    }
    show_table();
    key(Qt::Key_A);
    key(Qt::Key_C);
    const std::string all = "Intro\nSword\tweapon\nShield\tarmour\nAfter";
    EXPECT_EQ(clipboard_once(all), all) << "Ctrl+A";
}

// What a drag into a table selects is what is drawn selected: up to the
// cell under the pointer, the cells after it left as they are.
TEST_F(WebBrowserBoxTableSelection, ADragEndingInACellIsDrawnUpToThatCell) {
    show_table();
    drag(start_of("intro.html"), end_of("shield.html"));
    ASSERT_TRUE(test_support::wait_until([&] { return highlighted_on("shield.html") > 0; }, 10'000));
    for (const char* href : {"intro.html", "sword.html", "weapon.html"}) {
        EXPECT_GT(highlighted_on(href), 0) << href;
    }
    EXPECT_EQ(highlighted_on("armour.html"), 0) << "the cell after the pointer";
    EXPECT_EQ(highlighted_on("after.html"), 0);

    // Dragged on from a cell to the paragraph after the table.
    show_table();
    drag(start_of("weapon.html"), end_of("after.html"));
    ASSERT_TRUE(test_support::wait_until([&] { return highlighted_on("after.html") > 0; }, 10'000));
    for (const char* href : {"weapon.html", "shield.html", "armour.html"}) {
        EXPECT_GT(highlighted_on(href), 0) << href;
    }
    EXPECT_EQ(highlighted_on("sword.html"), 0) << "the cell before the drag's start";
    EXPECT_EQ(highlighted_on("intro.html"), 0);
}

// A right-click on a link offers its address, resolved against the page's
// as the box would follow it. A click on a link follows it, whatever was
// selected.
TEST_F(WebBrowserBoxSelection, ALinksAddressIsCopiedByItsMenuAndAClickFollowsIt) {
    show_page();
    const auto right_click = [this](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &event);
        return browser().widget()->findChild<QMenu*>();
    };
    QMenu* menu = right_click(right_of(*link(kFourthHref)));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(platform::to_gbk(menu->actions().front()->text()), "复制链接地址");
    menu->actions().front()->trigger();
    menu->close();
    const std::string address = m_server.base_url() + "help/sub/fourth.html?x=1#part";
    EXPECT_EQ(clipboard_once(address), address);

    key(Qt::Key_A);
    const Link first = *link(kFirstHref);
    click(QPoint(first.x + first.width / 2, first.y + first.height / 2));
    EXPECT_EQ(browser().address(), m_server.base_url() + "help/first.html");
    EXPECT_NE(browser().page_text().find("one"), std::string::npos);
}

// A right-click on the page's text offers Copy and Select All: Copy takes
// what is selected, and is offered only when something is; Select All
// selects the whole page, as Ctrl+A does.
TEST_F(WebBrowserBoxSelection, TheTextsMenuCopiesAndSelectsAll) {
    const auto menu_at = [this](const QPoint& at) -> QMenu* {
        for (QMenu* before : browser().widget()->findChildren<QMenu*>()) {
            delete before;
        }
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport(), &event);
        return browser().widget()->findChild<QMenu*>();
    };
    const auto captions = [](const QMenu* menu) {
        std::vector<std::string> gbk;
        for (const QAction* action : menu->actions()) {
            gbk.push_back(platform::to_gbk(action->text()));
        }
        return gbk;
    };
    show_page();
    QMenu* menu = menu_at(in_beta());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(captions(menu), (std::vector<std::string>{"复制", "全选"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "nothing is selected to copy";
    menu->actions()[1]->trigger();
    menu = menu_at(below());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(captions(menu), (std::vector<std::string>{"复制", "全选"}));
    ASSERT_TRUE(menu->actions()[0]->isEnabled()) << "the page is selected";
    menu->actions()[0]->trigger();
    const std::string all = "alpha beta gamma delta epsilon\n第二行 zeta";
    EXPECT_EQ(clipboard_once(all), all);

    // Copy takes what a gesture selected.
    show_page();
    double_click(in_beta());
    menu = menu_at(in_beta());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[0]->trigger();
    EXPECT_EQ(clipboard_once("beta"), "beta");
    for (QMenu* shown : browser().widget()->findChildren<QMenu*>()) {
        delete shown;
    }
}

// The pointer on a link shows the address it leads to in the box's corner,
// resolved as the box would follow it; the address goes when the pointer
// leaves the link, or the box.
TEST_F(WebBrowserBoxSelection, HoveringALinkShowsItsAddress) {
    show_page();
    const std::string first = m_server.base_url() + "help/first.html";
    const std::string fourth = m_server.base_url() + "help/sub/fourth.html?x=1#part";
    const auto hover = [this](const QPoint& at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); };
    const auto shows = [this](const std::string& address) {
        return test_support::box_shows_line(browser(), address);
    };
    EXPECT_FALSE(shows(first) || shows(fourth));
    hover(right_of(*link(kFourthHref)));
    EXPECT_TRUE(shows(fourth));
    hover(left_of(*link(kFirstHref)));
    EXPECT_TRUE(shows(first));
    EXPECT_FALSE(shows(fourth));
    hover(in_beta());
    EXPECT_FALSE(shows(first) || shows(fourth)) << "off the link";
    hover(left_of(*link(kFirstHref)));
    ASSERT_TRUE(shows(first));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport(), &leave);
    EXPECT_FALSE(shows(first)) << "out of the box";
}

// The X11 cases run only in a child program on Xvfb: the offscreen
// platform has no primary selection.
class WebBrowserBoxSelectionOnX11 : public WebBrowserBoxSelection {
protected:
    void SetUp() override {
        if (!test_support::on_x11()) {
            GTEST_SKIP() << "runs in the child program on Xvfb";
        }
        WebBrowserBoxSelection::SetUp();
    }
};

TEST_F(WebBrowserBoxSelectionOnX11, EverySelectionFillsThePrimarySelection) {
    ASSERT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    for (const Gesture& gesture : gestures()) {
        show_page();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"), QClipboard::Selection);
        gesture.make();
        EXPECT_EQ(clipboard_once(gesture.selected, QClipboard::Selection), gesture.selected) << gesture.what;
        EXPECT_EQ(platform::to_gbk(QGuiApplication::clipboard()->text(QClipboard::Clipboard)), "before")
            << gesture.what << ": only Ctrl+C fills the clipboard";
    }
}

TEST(WebBrowserBoxSelectionOnXvfb, RunsTheX11CasesInAChildProgram) {
    if (test_support::on_x11()) {
        GTEST_SKIP() << "already on X";
    }
    const test_support::XvfbDisplay xvfb;
    if (xvfb.display().empty()) {
        GTEST_SKIP() << "no Xvfb here";
    }
    const test_support::ChildRun run =
        test_support::run_self_on(xvfb.display(), "WebBrowserBoxSelectionOnX11.*");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
}

} // namespace

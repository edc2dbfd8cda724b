// The page writer's budget is a model of the toolkit's layout, and a page
// it prices low but that lays out for seconds is a hole in it. The bytes of
// an input are choices in a grammar of what the writer keeps (its elements,
// attributes and style properties, at and past their clamps, nested and
// repeated as the input says, with style sheets and pictures of sizes the
// input chooses), so the search spends its time on pages the writer writes
// rather than on markup it drops. The written page is laid out as the help
// box lays it out; in the libFuzzer build, the processor time of writing
// and layout must stay within a multiple of what the writer priced.
#include "fuzz/gui_application.h"
#include "fuzz/page_layout.h"
#include "page/safe_page.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The choices an input makes, read from its start. When the input runs
// out every choice is the first and smallest, so short inputs make small
// pages.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : next() % n; }
    bool flag() { return pick(2) == 1; }
    template <typename T, std::size_t N> const T& one_of(const T (&table)[N]) { return table[pick(N)]; }

    // A count up to `most`: mostly under 8, but a byte or three more reach
    // hundreds, tens of thousands and millions.
    std::size_t count(std::size_t most) {
        const std::uint8_t kind = next();
        std::size_t value = kind & 7;
        if (kind >= 240) {
            value = (std::size_t{next()} << 16) | (std::size_t{next()} << 8) | next();
        } else if (kind >= 192) {
            value = 256 + ((std::size_t{next()} << 8) | next());
        } else if (kind >= 128) {
            value = 8 + next();
        }
        return std::min(value, most);
    }

private:
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A page or sheet grows no larger than this, however the counts multiply.
constexpr std::size_t kMaxText = 2 << 20;
constexpr int kMaxDepth = 12;
constexpr std::size_t kMaxChain = 400;
constexpr std::size_t kMaxRepeat = 100'000;
constexpr int kMaxSheetDepth = 5;

constexpr std::string_view kBase = "http://game.example/help/";
// How much of a page waiting for its sheets is written first: small, so the
// pages made here stop part of the way.
constexpr std::size_t kWrittenBeforeSheets = 2048;
// Stands for a number of its own in an anchor's name or an id: a piece
// repeated thousands of times names thousands of places.
constexpr char kSerial = '\x01';

constexpr std::string_view kLengths[] = {"0",     "1",   "2",     "16",  "100",    "746",   "2048", "2049",
                                         "99999", "1e9", "-5",    "50%", "100%",   "1%",    "0%",   "200%",
                                         "1em",   "3em", "100em", "9pt", "1000pt", "0.5px", "93px", "5000px"};
constexpr std::string_view kCounts[] = {"0", "1", "2", "3", "16", "64", "65", "1000", "-1", "x"};
constexpr std::string_view kFontSizes[] = {"1", "7", "3", "+6", "-6", "+99", "9", "-1", "0"};
constexpr std::string_view kColours[] = {"#ff0000", "red", "#abc", "rgb(1,2,3)", "transparent", "bogus"};
constexpr std::string_view kFaces[] = {"Arial", "serif", "Arial, Helvetica, sans-serif", "宋体", "a\"b"};
constexpr std::string_view kAligns[] = {"left", "right", "center", "justify", "middle", "top", "bottom"};

// Elements of the writer's allowlist, by what they hold.
constexpr std::string_view kBlocks[] = {"div", "p",  "center", "blockquote", "address", "h1", "h2",  "h3",
                                        "h4",  "h5", "h6",     "pre",        "dd",      "dt", "body"};
constexpr std::string_view kInlines[] = {"span", "b",     "i",   "u",    "s",    "em",   "strong",
                                         "code", "tt",    "kbd", "samp", "var",  "cite", "dfn",
                                         "big",  "small", "sub", "sup",  "nobr", "font", "a"};
// What nests inside itself as the parser keeps it: the open tags of one
// level and their closing tags.
struct Level {
    std::string_view open;
    std::string_view close;
};
constexpr Level kLevels[] = {
    {"<div", "</div>"},
    {"<blockquote", "</blockquote>"},
    {"<ul><li", "</li></ul>"},
    {"<ol><li", "</li></ol>"},
    {"<table width=1><tr><td", "</td></tr></table>"},
    {"<table><tr><td", "</td></tr></table>"},
    {"<font size=7", "</font>"},
    {"<span", "</span>"},
    {"<dl><dd", "</dd></dl>"},
    {"<center", "</center>"},
    {"<nobr", "</nobr>"},
    {"<b", "</b>"},
};

// Texts, repeated: words, runs without a break opportunity, CJK with and
// without, numbers, entities, and lines for preformatted text.
constexpr std::string_view kTexts[] = {
    "lorem ipsum dolor ",
    "a",
    "abcdefghij",
    "汉字文本",
    "汉\u2060字\u2060",
    "&nbsp;",
    "1234567890",
    "word&nbsp;",
    "line\n",
    "&#12354;",
    "-",
    " ",
    "ＡＢＣ",
    "W",
};

// Style properties the writer keeps, with values at and past its clamps.
constexpr std::string_view kProperties[] = {
    "margin",
    "margin-left",
    "margin-right",
    "margin-top",
    "margin-bottom",
    "padding",
    "padding-left",
    "padding-top",
    "text-indent",
    "font-size",
    "line-height",
    "white-space",
    "width",
    "height",
    "border",
    "border-width",
    "float",
    "list-style-type",
    "vertical-align",
    "font-family",
    "text-align",
    "background-color",
    "font-weight",
    "text-transform",
    "background-image",
    "color",
    "text-decoration",
    "border-collapse",
    "font-style",
};
constexpr std::string_view kKeywords[] = {"nowrap",      "pre",       "pre-wrap", "pre-line", "normal",
                                          "left",        "right",     "none",     "xx-large", "larger",
                                          "uppercase",   "justify",   "bold",     "super",    "collapse",
                                          "upper-roman", "underline", "italic",   "solid",    "inherit"};
constexpr std::string_view kFontSizeValues[] = {"48px",  "3em",   "300%",   "1000px", "xx-large",
                                                "0.1em", "200pt", "larger", "9999%",  "1px"};
constexpr std::string_view kLineHeights[] = {"2", "10", "200%", "96px", "normal", "0", "1000%", "5000px"};

class PageMaker {
public:
    explicit PageMaker(Choices& choices) : m_choices(choices) {}

    std::string page() {
        std::string out;
        if (m_choices.flag()) {
            out += "<html><head>";
            for (std::size_t n = m_choices.count(4); n > 0; --n) {
                head_part(out);
            }
            out += "</head><body";
            attributes(out, "body");
            out += ">";
        }
        for (std::size_t n = 1 + m_choices.count(64); n > 0 && out.size() < kMaxText; --n) {
            node(out, 0);
        }
        return numbered(out);
    }

    // The sheets the page and its sheets name, by address, and the
    // pictures' own sizes.
    const std::map<std::string, std::string>& sheets() const { return m_sheets; }
    const std::map<std::string, page::PictureSize>& pictures() const { return m_pictures; }

private:
    void head_part(std::string& out) {
        switch (m_choices.pick(3)) {
        case 0:
            out += "<style>";
            sheet(out, 0);
            out += "</style>";
            break;
        case 1:
            out += "<link rel=stylesheet href=\"" + sheet_name(0) + "\">";
            break;
        default:
            out += "<title>t</title>";
            break;
        }
    }

    void node(std::string& out, int depth) {
        if (out.size() >= kMaxText) {
            return;
        }
        const std::size_t kind = depth >= kMaxDepth ? 0 : m_choices.pick(9);
        switch (kind) {
        case 0:
            text(out);
            break;
        case 1:
        case 2:
            element(out, depth, m_choices.flag() ? m_choices.one_of(kBlocks) : m_choices.one_of(kInlines));
            break;
        case 3:
            table(out, depth);
            break;
        case 4:
            list(out, depth);
            break;
        case 5:
            void_element(out);
            break;
        case 6:
            chain(out, depth);
            break;
        case 7:
            repeat(out, depth);
            break;
        default:
            out += "<style>";
            sheet(out, 0);
            out += "</style>";
            break;
        }
    }

    void children(std::string& out, int depth) {
        for (std::size_t n = m_choices.count(16); n > 0 && out.size() < kMaxText; --n) {
            node(out, depth + 1);
        }
    }

    void text(std::string& out) {
        const std::string_view piece = m_choices.one_of(kTexts);
        const std::size_t times = 1 + m_choices.count(1'000'000);
        append_times(out, piece, times);
    }

    void element(std::string& out, int depth, std::string_view name) {
        out += '<';
        out += name;
        attributes(out, name);
        out += '>';
        children(out, depth);
        out += "</";
        out += name;
        out += '>';
    }

    void void_element(std::string& out) {
        switch (m_choices.pick(3)) {
        case 0:
            out += "<br";
            attributes(out, "br");
            break;
        case 1:
            out += "<hr";
            attributes(out, "hr");
            break;
        default:
            out += "<img src=\"" + picture_name() + "\"";
            attributes(out, "img");
            break;
        }
        out += '>';
    }

    void table(std::string& out, int depth) {
        out += "<table";
        attributes(out, "table");
        out += '>';
        const bool section = m_choices.flag();
        out += section ? "<tbody>" : "";
        for (std::size_t rows = 1 + m_choices.count(64); rows > 0 && out.size() < kMaxText; --rows) {
            out += "<tr";
            attributes(out, "tr");
            out += '>';
            for (std::size_t cells = 1 + m_choices.count(64); cells > 0 && out.size() < kMaxText; --cells) {
                const std::string_view cell = m_choices.flag() ? "th" : "td";
                element(out, depth, cell);
            }
            out += "</tr>";
        }
        out += section ? "</tbody>" : "";
        out += "</table>";
    }

    void list(std::string& out, int depth) {
        switch (m_choices.pick(3)) {
        case 0:
        case 1: {
            const std::string_view name = m_choices.flag() ? "ol" : "ul";
            out += '<';
            out += name;
            attributes(out, name);
            out += '>';
            for (std::size_t n = 1 + m_choices.count(64); n > 0 && out.size() < kMaxText; --n) {
                element(out, depth, "li");
            }
            out += "</";
            out += name;
            out += '>';
            break;
        }
        default:
            out += "<dl>";
            for (std::size_t n = 1 + m_choices.count(16); n > 0 && out.size() < kMaxText; --n) {
                element(out, depth, m_choices.flag() ? "dd" : "dt");
            }
            out += "</dl>";
            break;
        }
    }

    // One element nested in itself, up to and past the parser's depth.
    void chain(std::string& out, int depth) {
        const Level& level = m_choices.one_of(kLevels);
        const std::size_t levels = 1 + m_choices.count(kMaxChain);
        std::string open(level.open);
        attributes(open, "div");
        open += '>';
        for (std::size_t n = 0; n < levels && out.size() < kMaxText; ++n) {
            out += open;
        }
        children(out, depth);
        for (std::size_t n = 0; n < levels; ++n) {
            out += level.close;
        }
    }

    // A piece of page made once and written many times over.
    void repeat(std::string& out, int depth) {
        std::string piece;
        node(piece, depth + 1);
        append_times(out, piece, 1 + m_choices.count(kMaxRepeat));
    }

    // One of six names the sheets' selectors ask for, or a name of its own.
    std::string name_of_place() {
        const std::size_t which = m_choices.pick(7);
        return which < 6 ? "i" + std::to_string(which) : std::string("u") + kSerial;
    }

    // Each stand-in for a number of its own replaced by the next number.
    static std::string numbered(const std::string& page) {
        if (page.find(kSerial) == std::string::npos) {
            return page;
        }
        std::string out;
        out.reserve(page.size() + page.size() / 2);
        std::size_t serial = 0;
        for (const char c : page) {
            if (c == kSerial) {
                out += std::to_string(serial++);
            } else {
                out += c;
            }
        }
        return out;
    }

    static void append_times(std::string& out, std::string_view piece, std::size_t times) {
        if (piece.empty() || out.size() >= kMaxText) {
            return;
        }
        times = std::min(times, (kMaxText - out.size()) / piece.size() + 1);
        out.reserve(out.size() + piece.size() * times);
        for (std::size_t n = 0; n < times; ++n) {
            out += piece;
        }
    }

    void attribute(std::string& out, std::string_view key, std::string_view value) {
        out += ' ';
        out += key;
        out += "=\"";
        for (const char c : value) {
            out += c == '"' ? std::string_view("&quot;") : std::string_view(&c, 1);
        }
        out += '"';
    }

    void attributes(std::string& out, std::string_view name) {
        for (std::size_t n = m_choices.count(4); n > 0; --n) {
            switch (m_choices.pick(6)) {
            case 0:
                attribute(out, "style", declarations());
                break;
            case 1:
                attribute(out, "class", "c" + std::to_string(m_choices.pick(6)));
                break;
            case 2:
                attribute(out, "id", name_of_place());
                break;
            case 3:
                attribute(out, "align", m_choices.one_of(kAligns));
                break;
            default:
                own_attribute(out, name);
                break;
            }
        }
    }

    // The attributes the writer keeps for this element, at and past their
    // clamps.
    void own_attribute(std::string& out, std::string_view name) {
        if (name == "font") {
            switch (m_choices.pick(3)) {
            case 0:
                return attribute(out, "size", m_choices.one_of(kFontSizes));
            case 1:
                return attribute(out, "face", m_choices.one_of(kFaces));
            default:
                return attribute(out, "color", m_choices.one_of(kColours));
            }
        }
        if (name == "img") {
            return attribute(out, m_choices.flag() ? "height" : "width", m_choices.one_of(kLengths));
        }
        if (name == "table") {
            constexpr std::string_view keys[] = {"width",       "height",  "border",    "cellpadding",
                                                 "cellspacing", "bgcolor", "background"};
            const std::string_view key = m_choices.one_of(keys);
            if (key == "bgcolor") {
                return attribute(out, key, m_choices.one_of(kColours));
            }
            if (key == "background") {
                return attribute(out, key, picture_name());
            }
            return attribute(out, key,
                             key == "width" || key == "height" ? m_choices.one_of(kLengths)
                                                               : m_choices.one_of(kCounts));
        }
        if (name == "td" || name == "th" || name == "tr") {
            constexpr std::string_view keys[] = {"width",  "height",  "colspan", "rowspan",
                                                 "nowrap", "bgcolor", "valign"};
            const std::string_view key = m_choices.one_of(keys);
            if (key == "bgcolor") {
                return attribute(out, key, m_choices.one_of(kColours));
            }
            if (key == "valign" || key == "nowrap") {
                return attribute(out, key, "top");
            }
            return attribute(out, key,
                             key == "width" || key == "height" ? m_choices.one_of(kLengths)
                                                               : m_choices.one_of(kCounts));
        }
        if (name == "ol" || name == "ul") {
            return m_choices.flag() ? attribute(out, "type", m_choices.flag() ? "I" : "square")
                                    : attribute(out, "start", m_choices.one_of(kCounts));
        }
        if (name == "hr") {
            return attribute(out, "width", m_choices.one_of(kLengths));
        }
        if (name == "a") {
            return m_choices.flag() ? attribute(out, "href", "x.html")
                                    : attribute(out, "name", name_of_place());
        }
        attribute(out, "dir", m_choices.flag() ? "rtl" : "ltr");
    }

    std::string declarations() {
        std::string out;
        for (std::size_t n = 1 + m_choices.count(8); n > 0; --n) {
            const std::string_view property = m_choices.one_of(kProperties);
            out += property;
            out += ": ";
            out += value_of(property);
            out += "; ";
        }
        return out;
    }

    std::string value_of(std::string_view property) {
        if (property == "font-size") {
            return std::string(m_choices.one_of(kFontSizeValues));
        }
        if (property == "line-height") {
            return std::string(m_choices.one_of(kLineHeights));
        }
        if (property == "font-family") {
            return std::string(m_choices.one_of(kFaces));
        }
        if (property == "background-color" || property == "color") {
            return std::string(m_choices.one_of(kColours));
        }
        if (property == "background-image") {
            return "url(" + picture_name() + ")";
        }
        if (property == "border") {
            return std::string(m_choices.one_of(kLengths)) + " solid red";
        }
        if (property == "margin" || property == "padding") {
            std::string sides;
            for (std::size_t n = 1 + m_choices.pick(4); n > 0; --n) {
                sides += std::string(m_choices.one_of(kLengths)) + " ";
            }
            return sides;
        }
        return std::string(m_choices.flag() ? m_choices.one_of(kLengths) : m_choices.one_of(kKeywords));
    }

    // A sheet of rules, imports and media blocks, repeated as the input says.
    void sheet(std::string& out, int depth) {
        if (depth < kMaxSheetDepth && m_choices.flag()) {
            out += "@import url(" + sheet_name(depth + 1) + ");\n";
        }
        for (std::size_t n = 1 + m_choices.count(16); n > 0 && out.size() < kMaxText; --n) {
            std::string rules;
            const bool media = m_choices.pick(4) == 0;
            rules += media ? "@media screen {\n" : "";
            rule(rules);
            rules += media ? "}\n" : "";
            append_times(out, rules, 1 + m_choices.count(kMaxRepeat));
        }
    }

    void rule(std::string& out) {
        for (std::size_t n = 1 + m_choices.count(4); n > 0; --n) {
            out += selector();
            out += n > 1 ? ", " : " ";
        }
        out += "{ " + declarations() + "}\n";
    }

    std::string selector() {
        std::string out;
        for (std::size_t n = 1 + m_choices.count(10); n > 0; --n) {
            switch (m_choices.pick(5)) {
            case 0:
                out += m_choices.flag() ? m_choices.one_of(kBlocks) : m_choices.one_of(kInlines);
                break;
            case 1:
                out += "*";
                break;
            case 2:
                out += ".c" + std::to_string(m_choices.pick(6));
                break;
            case 3:
                out += "#i" + std::to_string(m_choices.pick(6));
                break;
            default:
                out += std::string(m_choices.one_of(kBlocks)) + ".c" + std::to_string(m_choices.pick(6));
                break;
            }
            out += n > 1 ? (m_choices.flag() ? " > " : " ") : "";
        }
        return out;
    }

    // A sheet's name; its text is made the first time it is named.
    std::string sheet_name(int depth) {
        const std::string name = "s" + std::to_string(m_choices.pick(8)) + ".css";
        const std::string address = std::string(kBase) + name;
        if (m_sheets.find(address) == m_sheets.end()) {
            std::string text;
            m_sheets[address]; // named: a sheet naming itself is answered empty
            sheet(text, depth);
            m_sheets[address] = std::move(text);
        }
        return name;
    }

    // A picture's name; its own size is chosen the first time it is named.
    std::string picture_name() {
        static constexpr page::PictureSize sizes[] = {
            {16, 16},       {5700, 5700}, {1, 100000}, {100000, 1}, {2000, 1500},
            {65535, 65535}, {0, 0},       {1, 1},      {746, 2048}, {3000, 20},
        };
        const std::string name = "p" + std::to_string(m_choices.pick(40)) + ".png";
        const std::string address = std::string(kBase) + name;
        if (m_pictures.find(address) == m_pictures.end()) {
            page::PictureSize size = m_choices.one_of(sizes);
            if (m_choices.pick(4) == 0) {
                size = {static_cast<int>(m_choices.count(100'000)),
                        static_cast<int>(m_choices.count(100'000))};
            }
            m_pictures[address] = size;
        }
        return name;
    }

    Choices& m_choices;
    std::map<std::string, std::string> m_sheets;
    std::map<std::string, page::PictureSize> m_pictures;
};

#ifdef QUARVEL_FUZZ_TIMED
// The processor time writing and laying out a page may take: a fixed part,
// and a multiple of what the writer priced and of the bytes it read (the
// page and its sheets, which it reads whole whatever it keeps, and which
// the budget does not price). Measured in this build, with the time, price
// and bytes of each input printed (docs/measurements.md): 180
// documentation pages and the seeds of page_layout_fuzz, read as the page
// itself, took 3-19 µs a unit above 500 units (8 µs the median) at load 5,
// and under 2 ms below 50 units; pages with 2 MB of style sheets the writer
// kept little of were read at 150-300 ns a byte (60-100 ns in the
// optimised build). The fixed part covers the first layout in a process,
// which loads the fonts (12-16 ms), and drawing the first screen, which the
// budget does not price as it is one screen whatever the page: a row of
// bordered cells beside a tall one is drawn in time that grows with the
// cells and their height on the screen, up to 0.13 s at load 20 (0.2 s in
// this build). The factor leaves room for a loaded machine: the ordinary
// pages took at most a seventh of what they were allowed. A page past it
// is a hole in the writer's model.
constexpr double kBaseSeconds = 0.4;
constexpr double kSecondsAUnit = 20e-6;
constexpr double kSecondsAByteRead = 80e-9;
constexpr double kFactor = 4;

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ensure_gui_application();
    Choices choices(data, size);
    PageMaker maker(choices);
    const std::string source = maker.page();
    const std::string address = std::string(kBase) + "page.html";
    const page::PageView view{746, 534};

    // As the box fetches: every sheet the page names is answered with the
    // text made for it (all of them at once: the writer reads each named
    // sheet as often as it is written, which only slows the search), and
    // the pictures' sizes come once their order is known.
    page::PageResources resources;
    // As the page first shows, before its sheets come: written in part.
    (void)page::safe_page(source, address, view, resources, kWrittenBeforeSheets);
    resources.sheets = maker.sheets();
    page::SafePage written = page::safe_page(source, address, view, resources);
    for (const std::string& wanted : written.sheets) {
        resources.sheets[wanted] = std::string();
    }
    for (const std::string& picture : written.pictures) {
        const auto made = maker.pictures().find(picture);
        resources.picture_sizes.push_back(made != maker.pictures().end() ? made->second
                                                                         : page::PictureSize{});
    }

    // The page the box shows is written once more with all it fetched and
    // laid out, on the clock.
#ifdef QUARVEL_FUZZ_TIMED
    const double start = processor_seconds();
#endif
    written = page::safe_page(source, address, view, resources);
    fuzz_page::lay_out(written.html, view);
#ifdef QUARVEL_FUZZ_TIMED
    const double spent = processor_seconds() - start;
    std::size_t read = source.size();
    for (const auto& [name, text] : resources.sheets) {
        read += text.size();
    }
    const double allowed =
        kBaseSeconds +
        (written.cost * kSecondsAUnit + static_cast<double>(read) * kSecondsAByteRead) * kFactor;
    if (spent > allowed) {
        std::fprintf(stderr,
                     "page of %zu bytes, %zu read with its sheets, written %zu bytes, priced %.0f units: "
                     "%.3f s, allowed %.3f s\n",
                     source.size(), read, written.html.size(), written.cost, spent, allowed);
        std::abort();
    }
#endif
    return 0;
}

#pragma once
// The style a server's page keeps: its sheets (its own and the ones they
// import) read rule by rule, what the rules may take from an element's
// width known before the body is written, and the rules written into the
// page after it, each priced by the elements it styles.

#include "page/page_price.h"
#include "page/page_resources.h"
#include "page/page_style.h"

#include <QUrl>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace page {

// A reference resolved against `base`, when it is a web address short
// enough for the box to fetch: encoded.
std::optional<std::string> web_address(std::string_view reference, const QUrl& base);

class PageStyleWriter {
public:
    // What the page's style rules may do to an element's content width:
    // the most they take from it, and the narrowest they make it; and how
    // they set its blanks and lines.
    struct Box {
        double inset = 0;
        std::optional<double> width_px;
        std::optional<double> width_share;
        bool no_wrap = false;
        bool keeps_lines = false;
        bool keeps_breaks = false;
        bool floats = false;
        page_style::FontBound font;
        page_style::LineBound line;
        void add(const page_style::Declarations& declared);
        void add(const Box& more);
    };
    // Elements of a name, id or class, and the nodes they hold.
    struct Counts {
        double elements = 0;
        double nodes = 0;
        // Each node's ancestors, counted once for each element it lies in.
        double ancestors = 0;
        Counts& operator+=(const Counts& more) {
            elements += more.elements;
            nodes += more.nodes;
            ancestors += more.ancestors;
            return *this;
        }
    };
    // A picture's name in the page for its web address, none when the page
    // keeps no more pictures.
    using PictureFor = std::function<std::optional<std::string>(std::string_view address)>;

    PageStyleWriter(const QUrl& base, const PageResources& resources, const page_style::Limits& limits);

    // A sheet of the page, in the page's order: a <style>'s text, or a
    // <link>'s address.
    void add_sheet(bool inline_text, std::string text);
    // Before the body is written: what the rules may do to elements' boxes,
    // as far as the budget could read them.
    void read_boxes();
    // What the rules for an element's name, classes and id may do to it,
    // each taken as if it applied.
    Box box(std::string_view name, const std::string& classes, const std::string& id) const;
    // An element written, with what it held.
    void count(const std::string& name, const std::string& classes, const std::string& id,
               const Counts& counts);
    // After the body: the rules kept, priced by the elements written
    // (`nodes` of them and of text in all) as far as the budget pays.
    std::string write(PagePrice& price, double nodes, const PictureFor& picture_for);
    // The classes the rules written name, lowered: the elements' other
    // classes are read by nothing.
    const std::unordered_set<std::string>& classes_named() const { return m_classes_named; }
    // The sheets the page names that are not among the resources yet.
    std::vector<std::string> take_wanted() { return std::move(m_wanted); }
    // Whether the page links a sheet that is not among them: known before
    // the body is written (a sheet only an @import names is not).
    bool links_missing_sheet() const;

private:
    struct Sheet {
        bool inline_text;
        std::string text; // the sheet's text, or its address
    };
    using RuleVisit =
        std::function<bool(std::string_view selectors, std::string_view body, const QUrl& base)>;
    void for_each_rule(const RuleVisit& on_rule, bool note_wanted);
    bool read_rules(std::string_view text, const QUrl& base, int depth, std::set<std::string>& read,
                    const RuleVisit& on_rule, bool note_wanted);
    double tested(const page_style::Selector& selector, double nodes) const;
    Counts styled_by(const page_style::Selector& selector) const;
    bool may_match(const page_style::Selector& selector) const;
    void note_classes(std::string_view selectors);

    QUrl m_base;
    const PageResources& m_resources;
    const page_style::Limits& m_limits;
    std::vector<Sheet> m_sources;
    std::vector<std::string> m_wanted;
    std::unordered_set<std::string> m_classes_named;
    std::unordered_map<std::string, Box> m_box_by_name;
    std::unordered_map<std::string, Box> m_box_by_id;
    std::unordered_map<std::string, Box> m_box_by_class;
    Box m_box_any;
    Counts m_all;
    std::unordered_map<std::string, Counts> m_by_name;
    std::unordered_map<std::string, Counts> m_by_id;
    std::unordered_map<std::string, Counts> m_by_class;
};

} // namespace page

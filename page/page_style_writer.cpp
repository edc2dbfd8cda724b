#include "page/page_style_writer.h"

#include "platform/page_messages.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <utility>

namespace page {
namespace {

// Style sheets a sheet may import, one within another.
constexpr int kMaxImportDepth = 4;

} // namespace

std::optional<std::string> web_address(std::string_view reference, const QUrl& base) {
    const QUrl url = base.resolved(QUrl(
        QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())), QUrl::TolerantMode));
    if (!platform::is_web_url(url)) {
        return std::nullopt;
    }
    // The box takes no longer address from the program: one the page names
    // is left out as a missing picture or sheet, not asked for.
    std::string encoded = url.toEncoded().toStdString();
    if (encoded.size() > kMostAddressBytes) {
        return std::nullopt;
    }
    return encoded;
}

void PageStyleWriter::Box::add(const page_style::Declarations& declared) {
    inset = std::max(inset, declared.horizontal_px);
    no_wrap = no_wrap || declared.no_wrap;
    keeps_lines = keeps_lines || declared.keeps_lines;
    keeps_breaks = keeps_breaks || declared.keeps_breaks;
    floats = floats || declared.floats;
    font.add(declared.font);
    line.add(declared.line);
    if (declared.width) {
        std::optional<double>& narrowest = declared.width->percent ? width_share : width_px;
        narrowest = std::min(narrowest.value_or(declared.width->value), declared.width->value);
    }
}

void PageStyleWriter::Box::add(const Box& more) {
    inset += more.inset;
    no_wrap = no_wrap || more.no_wrap;
    keeps_lines = keeps_lines || more.keeps_lines;
    keeps_breaks = keeps_breaks || more.keeps_breaks;
    floats = floats || more.floats;
    font.add(more.font);
    line.add(more.line);
    for (auto [narrowest, other] :
         {std::pair{&width_px, &more.width_px}, {&width_share, &more.width_share}}) {
        if (*other) {
            *narrowest = std::min(narrowest->value_or(**other), **other);
        }
    }
}

PageStyleWriter::PageStyleWriter(const QUrl& base, const PageResources& resources,
                                 const page_style::Limits& limits)
    : m_base(base), m_resources(resources), m_limits(limits) {}

void PageStyleWriter::add_sheet(bool inline_text, std::string text) {
    m_sources.push_back({inline_text, std::move(text)});
}

bool PageStyleWriter::links_missing_sheet() const {
    return std::any_of(m_sources.begin(), m_sources.end(), [this](const Sheet& sheet) {
        return !sheet.inline_text && !m_resources.sheets.contains(sheet.text);
    });
}

PageStyleWriter::Box PageStyleWriter::box(std::string_view name, const std::string& classes,
                                          const std::string& id) const {
    Box box = m_box_any;
    const auto add = [&box](const std::unordered_map<std::string, Box>& boxes, const std::string& key) {
        const auto it = boxes.find(key);
        if (it != boxes.end()) {
            box.add(it->second);
        }
    };
    add(m_box_by_name, std::string(name));
    for (const std::string_view each : platform::split_text(classes, " ")) {
        add(m_box_by_class, std::string(each));
    }
    if (!id.empty()) {
        add(m_box_by_id, id);
    }
    return box;
}

void PageStyleWriter::count(const std::string& name, const std::string& classes, const std::string& id,
                            const Counts& counts) {
    m_all += counts;
    m_by_name[name] += counts;
    for (const std::string_view each : platform::split_text(classes, " ")) {
        m_by_class[std::string(each)] += counts;
    }
    if (!id.empty()) {
        m_by_id[id] += counts;
    }
}

// The elements a selector may style at most, and the nodes they hold.
PageStyleWriter::Counts PageStyleWriter::styled_by(const page_style::Selector& selector) const {
    const auto count = [](const std::unordered_map<std::string, Counts>& counts, const std::string& key) {
        const auto it = counts.find(key);
        return it != counts.end() ? it->second : Counts{};
    };
    if (!selector.id.empty()) {
        return count(m_by_id, selector.id);
    }
    if (!selector.name.empty() && selector.name != "*") {
        return count(m_by_name, selector.name);
    }
    return selector.klass.empty() ? m_all : count(m_by_class, selector.klass);
}

// A selector any part of which asks for a name, class or id no element
// written has styles nothing. The toolkit tests the rules the page keeps
// against every element of their last part's name, and walks each one's
// ancestors: a rule for an ancestor the page does not have costs as much as
// one that styles.
bool PageStyleWriter::may_match(const page_style::Selector& selector) const {
    const auto any = [](const std::unordered_map<std::string, Counts>& counts, const std::string& key) {
        const auto it = counts.find(key);
        return it != counts.end() && it->second.elements > 0;
    };
    const auto written = [&](const std::string& name, const std::string& klass, const std::string& id) {
        // The page's root and body are always written, whatever the page holds.
        const bool root = name == "html" || name == "body";
        return (name.empty() || name == "*" || root || any(m_by_name, name)) &&
               (klass.empty() || any(m_by_class, klass)) && (id.empty() || any(m_by_id, id));
    };
    return m_all.elements > 0 && written(selector.name, selector.klass, selector.id) &&
           std::all_of(selector.before.begin(), selector.before.end(),
                       [&](const page_style::Selector::Part& part) {
                           return written(part.name, part.klass, part.id);
                       });
}

// Each class the selectors written name: a class is a "." and the name
// that follows it, which a selector written holds nowhere else.
void PageStyleWriter::note_classes(std::string_view selectors) {
    for (std::size_t at = selectors.find('.'); at != std::string_view::npos; at = selectors.find('.', at)) {
        const std::size_t start = ++at;
        while (at < selectors.size() && page_style::ident_char(selectors[at])) {
            ++at;
        }
        m_classes_named.insert(page_style::lowered(selectors.substr(start, at - start)));
    }
}

// What a selector costs: the toolkit checks one with a name or an id only
// against those elements, any other against every node, and styles each
// node of what it matched.
double PageStyleWriter::tested(const page_style::Selector& selector, double nodes) const {
    const bool indexed = !selector.id.empty() || (!selector.name.empty() && selector.name != "*");
    const Counts styled = styled_by(selector);
    return price::selector(styled.nodes, indexed ? 0 : nodes,
                           selector.walks_ancestors ? styled.ancestors : 0);
}

bool PageStyleWriter::read_rules(std::string_view text, const QUrl& base, int depth,
                                 std::set<std::string>& read, const RuleVisit& on_rule, bool note_wanted) {
    bool going = true;
    page_style::read_sheet(
        text,
        [&](std::string_view reference) {
            const std::optional<std::string> address = web_address(reference, base);
            if (!address || depth >= kMaxImportDepth || !read.insert(*address).second) {
                return true;
            }
            const auto fetched = m_resources.sheets.find(*address);
            if (fetched == m_resources.sheets.end()) {
                if (note_wanted) {
                    m_wanted.push_back(*address);
                }
                return true;
            }
            going = read_rules(fetched->second, QUrl::fromEncoded(QByteArray::fromStdString(*address)),
                               depth + 1, read, on_rule, note_wanted);
            return going;
        },
        [&](std::string_view selector_text, std::string_view body) {
            return going = on_rule(selector_text, body, base);
        });
    return going;
}

// The rules of the page's sheets in their order, with the sheets they
// import, until `on_rule` stops.
void PageStyleWriter::for_each_rule(const RuleVisit& on_rule, bool note_wanted) {
    std::set<std::string> read;
    for (const Sheet& sheet : m_sources) {
        if (sheet.inline_text) {
            if (!read_rules(sheet.text, m_base, 0, read, on_rule, note_wanted)) {
                return;
            }
            continue;
        }
        if (!read.insert(sheet.text).second) {
            continue;
        }
        const auto fetched = m_resources.sheets.find(sheet.text);
        if (fetched == m_resources.sheets.end()) {
            if (note_wanted) {
                m_wanted.push_back(sheet.text);
            }
        } else if (!read_rules(fetched->second, QUrl::fromEncoded(QByteArray::fromStdString(sheet.text)), 1,
                               read, on_rule, note_wanted)) {
            return;
        }
    }
}

// What the rules may take from an element's width, by what their last part
// asks for.
void PageStyleWriter::read_boxes() {
    double rules = 0;
    for_each_rule(
        [this, &rules](std::string_view selector_text, std::string_view body, const QUrl&) {
            if (++rules * price::rule_read() > price::kBudget) {
                // The rules past these may still be written: any element
                // may have the largest font and line-height they can set.
                m_box_any.font.add({m_limits.max_font, 0, 0});
                m_box_any.line.add(
                    {page_style::kMaxLineFactor, m_limits.max_font * page_style::kMaxLineFactor});
                return false;
            }
            const page_style::Declarations declared =
                page_style::declarations(body, m_limits, [](std::string_view) { return std::nullopt; });
            const page_style::FontBound& font = declared.font;
            if (declared.horizontal_px <= 0 && !declared.width && !declared.no_wrap &&
                !declared.keeps_breaks && !declared.floats && font.px <= 0 && font.of_around <= 0 &&
                font.of_page <= 0 && declared.line.factor <= 0 && declared.line.px <= 0) {
                return true;
            }
            // By the narrowest of what the selector's last part asks for:
            // "div.desc" styles only the divs of that class.
            for (const page_style::Selector& selector : page_style::selectors(selector_text)) {
                if (!selector.id.empty()) {
                    m_box_by_id[selector.id].add(declared);
                } else if (!selector.klass.empty()) {
                    m_box_by_class[selector.klass].add(declared);
                } else if (!selector.name.empty() && selector.name != "*") {
                    m_box_by_name[selector.name].add(declared);
                } else {
                    m_box_any.add(declared);
                }
            }
            return true;
        },
        false);
}

std::string PageStyleWriter::write(PagePrice& price, double nodes, const PictureFor& picture_for) {
    std::string rules;
    for_each_rule(
        [&](std::string_view selector_text, std::string_view body, const QUrl& base) {
            if (!price.pay(price::rule_read())) {
                return false;
            }
            const std::vector<page_style::Selector> selectors = page_style::selectors(selector_text);
            if (selectors.empty()) {
                return true;
            }
            const page_style::Declarations declared = page_style::declarations(
                body, m_limits,
                [&picture_for, &base](std::string_view reference) -> std::optional<std::string> {
                    const std::optional<std::string> address = web_address(reference, base);
                    return address ? picture_for(*address) : std::nullopt;
                });
            if (declared.text.empty()) {
                return true;
            }
            double cost = 0;
            double styled = 0;
            std::string written;
            for (const page_style::Selector& selector : selectors) {
                if (!may_match(selector)) {
                    continue;
                }
                cost += tested(selector, nodes);
                styled += styled_by(selector).elements;
                written += written.empty() ? selector.text : ", " + selector.text;
            }
            if (written.empty()) {
                return true;
            }
            written += " { " + declared.text + "}\n";
            // The toolkit reads the rule's text again.
            cost += price::rule_text(static_cast<double>(written.size()));
            const bool background_picture = declared.text.find("background-image") != std::string::npos;
            if (background_picture) {
                cost += price.background_pictures(styled);
            }
            // What the rule adds to each element it styles counts once for
            // each, against the page's height.
            if (!price.pay(cost) || !price.pay_height(declared.vertical_px * styled)) {
                price.set_stopped(false);
                return false;
            }
            price.add_background_pictures(background_picture ? styled : 0);
            note_classes(written.substr(0, written.find('{')));
            rules += written;
            return true;
        },
        true);
    return rules;
}

} // namespace page

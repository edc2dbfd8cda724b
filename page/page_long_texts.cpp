#include "page/page_long_texts.h"

#include "page/page_style.h"

#include <algorithm>
#include <array>

namespace page::html {
namespace {

using page_style::lowered;

// The parser gives up on a text of more than 10 MB (a limit of its own, which
// is kept) and on the rest of the page with it: a style sheet, script or
// title that long before the body is cut first, where no budget reads it.
constexpr std::size_t kMaxRawText = 4 << 20;
constexpr std::array<std::string_view, 5> kTextElements = {"style", "script", "title", "textarea", "xmp"};

// Where `tag` (lower case) starts an element at `at`, just after its "<".
bool starts_tag(std::string_view source, std::size_t at, std::string_view tag) {
    if (source.size() - at <= tag.size() || lowered(source.substr(at, tag.size())) != tag) {
        return false;
    }
    const char next = source[at + tag.size()];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\n' || next == '\r' ||
           next == '\f';
}

} // namespace

// The page with the text of every element the parser reads as text (a
// style sheet, script, title, text area) cut to kMaxRawText: a sheet after
// its last rule within the bound. None when nothing is cut.
std::optional<std::string> with_long_texts_cut(std::string_view source) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    for (std::size_t at = source.find('<'); at != std::string_view::npos; at = source.find('<', at + 1)) {
        const auto tag = std::find_if(kTextElements.begin(), kTextElements.end(), [&](std::string_view name) {
            return starts_tag(source, at + 1, name);
        });
        if (tag == kTextElements.end()) {
            continue;
        }
        const bool style = *tag == "style";
        const std::size_t open_end = source.find('>', at);
        if (open_end == std::string_view::npos) {
            break;
        }
        const std::size_t begin = open_end + 1;
        const std::string close = "</" + std::string(*tag);
        std::size_t end = begin;
        while (end < source.size()) {
            end = source.find('<', end);
            if (end == std::string_view::npos || lowered(source.substr(end, close.size())) == close) {
                break;
            }
            ++end;
        }
        end = std::min(end, source.size());
        if (end - begin > kMaxRawText) {
            std::size_t keep = begin + kMaxRawText;
            if (style) {
                const std::size_t last_rule = source.substr(begin, kMaxRawText).rfind('}');
                keep = last_rule == std::string_view::npos ? begin : begin + last_rule + 1;
            }
            while (keep > begin && (static_cast<unsigned char>(source[keep]) & 0xC0) == 0x80) {
                --keep;
            }
            out = out.value_or(std::string());
            out->append(source.substr(copied, keep - copied));
            copied = end;
        }
        at = std::max(at, end == 0 ? 0 : end - 1);
    }
    if (out) {
        out->append(source.substr(copied));
    }
    return out;
}

} // namespace page::html

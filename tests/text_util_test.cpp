// The text helpers that hand out views into their argument refuse a
// temporary at compile time: the views would outlive the text.
#include "platform/text_util.h"

#include <string>
#include <string_view>
#include <utility>

namespace {

template <class Text>
concept Splittable = requires(Text&& text) {
    platform::split_text(std::forward<Text>(text), "|");
};
template <class Text>
concept Trimmable = requires(Text&& text) {
    platform::trim_view(std::forward<Text>(text));
};

// A temporary std::string, const or not, is refused.
static_assert(!Splittable<std::string> && !Splittable<const std::string>);
static_assert(!Trimmable<std::string> && !Trimmable<const std::string>);
// Texts that outlive the call still are taken: a named string, a view, a literal.
static_assert(Splittable<std::string&> && Splittable<const std::string&> && Splittable<std::string_view> &&
              Splittable<const char (&)[4]>);
static_assert(Trimmable<std::string&> && Trimmable<const std::string&> && Trimmable<std::string_view> &&
              Trimmable<const char*>);

} // namespace

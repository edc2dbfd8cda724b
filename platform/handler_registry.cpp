/*
 * Holds two process-wide tables: handlers keyed by window and handler name, and a stack of the
 * controls whose events are being handled, which EventSourceScope pushes and pops and
 * event_source() reads.
 */
#include "platform/handler_registry.h"

#include <map>
#include <string>
#include <vector>

namespace platform {
namespace {

using HandlerKey = std::pair<std::string, std::string>;

std::map<HandlerKey, Handler, std::less<>>& handlers() {
    static std::map<HandlerKey, Handler, std::less<>> table;
    return table;
}

std::vector<Control>& source_stack() {
    static std::vector<Control> stack;
    return stack;
}

} // namespace

void bind_handler_function(std::string_view window_name, std::string_view handler_name, Handler handler) {
    // Binding the same pair of names again replaces the earlier handler.
    handlers()[HandlerKey(window_name, handler_name)] = std::move(handler);
}

Handler find_handler(std::string_view window_name, std::string_view handler_name) {
    const auto it = handlers().find(HandlerKey(window_name, handler_name));
    // The caller gets a copy, so a handler may unbind its own name while that copy runs.
    return it == handlers().end() ? Handler() : it->second;
}

void unbind_handler(std::string_view window_name, std::string_view handler_name) {
    handlers().erase(HandlerKey(window_name, handler_name));
}

void unbind_all_handlers(std::string_view window_name) {
    auto& table = handlers();
    for (auto it = table.begin(); it != table.end();) {
        if (it->first.first == window_name) {
            // Erasing invalidates the iterator, so the scan goes on from the one returned.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

Control event_source() {
    return source_stack().empty() ? Control() : source_stack().back();
}

namespace detail {

EventSourceScope::EventSourceScope(const Control& source) {
    // Scopes nest: with A then B pushed, event_source() gives B, and A again once B's scope ends.
    source_stack().push_back(source);
}

EventSourceScope::~EventSourceScope() {
    source_stack().pop_back();
}

} // namespace detail
} // namespace platform

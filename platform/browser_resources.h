#pragma once
// The browser box's fetching of what a page names: its style sheets and
// pictures, fetched side by side through our HTTP client under the page's
// rules (resource_policy.h), the sheets' deadline, and the pictures' bytes
// held until the page program takes them.

#include "platform/address_space.h"
#include "platform/page_messages.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QUrl;

namespace platform {

class HttpBudget;
class HttpFetch;
struct HttpAnswer;

// What a page's first bytes say it is.
enum class SniffedKind { html, text, image, other };
SniffedKind sniff_kind(std::string_view bytes);
// False for an address whose last path segment names a file the box does
// not show: it goes to the default browser without being fetched here.
bool shown_in_box(const QUrl& url);

// Where a page shown came from, as what it names is judged: the url its
// answer came from, after any redirects, and the network of the address
// that answered.
struct PageOrigin {
    std::string url;
    AddressSpace space = AddressSpace::public_network;
};

// The page at `url`, fetched as any address the client asks (the store's
// cookies on its server), and where it came from. A network that cannot be
// told counts as public.
std::string fetch_page(std::string_view url, PageOrigin& origin);

class BrowserResources {
public:
    // `fetched` is told whenever a fetch has come and was taken.
    explicit BrowserResources(std::function<void()> fetched);
    ~BrowserResources();
    BrowserResources(const BrowserResources&) = delete;
    BrowserResources& operator=(const BrowserResources&) = delete;

    // Each picture's share of what pictures may hold, given back once the
    // program has the pictures.
    using Charges = std::vector<std::shared_ptr<void>>;

    // A page is loaded: its bytes for sheets, the count of what it names
    // and its time for sheets start afresh; what it names is fetched under
    // the rules of where it came from.
    void start_page(PageOrigin origin);
    // What the program asks for in a round is queued; the time for sheets
    // starts with the first round.
    void queue(const page::Wants& wants);
    void start_fetches();
    // The sheets asked for have all come, or their time is over.
    bool sheets_done() const;
    void drop(bool sheets_only);

    page::Resources take_pictures(Charges& charges);
    std::vector<std::pair<std::string, std::string>> take_sheets() {
        return std::exchange(m_sheets_came, {});
    }
    bool pictures_came() const { return !m_pictures_came.empty(); }
    bool anything_came() const { return !m_pictures_came.empty() || !m_sheets_came.empty(); }
    // Something asked for is still on its way.
    bool fetching() const { return !m_to_fetch.empty() || !m_fetching.empty(); }
    // Nothing waits, is fetched, or has come and waits for the program.
    bool idle() const { return !fetching() && m_pictures_came.empty(); }

private:
    // A sheet or a picture the page names, while it is fetched.
    struct Named {
        bool sheet = false;
        std::uint32_t index = 0; // a picture's
        std::string address;
    };
    struct Fetching {
        Named named;
        std::unique_ptr<HttpFetch> fetch;
    };
    struct Came {
        std::uint32_t index = 0;
        std::string bytes;
        std::shared_ptr<void> charge; // its share of what pictures may hold
    };

    void take_fetched(std::uint64_t id, HttpAnswer answer);

    std::function<void()> m_fetched;
    PageOrigin m_page;
    // What the page names: waiting, being fetched, and come but not yet
    // handed to the program. Pictures go to the program as they come.
    std::deque<Named> m_to_fetch;
    std::map<std::uint64_t, Fetching> m_fetching;
    std::uint64_t m_fetch_ids = 0;
    std::size_t m_fetches_started = 0;
    std::size_t m_sheet_bytes_left = 0;
    std::size_t m_sheets_waiting = 0;
    std::optional<std::chrono::steady_clock::time_point> m_sheets_until; // from the first round
    std::vector<std::pair<std::string, std::string>> m_sheets_came;
    std::deque<Came> m_pictures_came;
    std::shared_ptr<HttpBudget> m_picture_budget;
    // The fetches' answers find the room only while it lives.
    std::shared_ptr<BrowserResources*> m_self;
};

} // namespace platform

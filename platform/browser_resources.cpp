#include "platform/browser_resources.h"

#include "platform/cookie_store.h"
#include "platform/http_client.h"
#include "platform/http_redirects.h"
#include "platform/resource_policy.h"
#include "platform/text_util.h"
#include "platform/web_address.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

// The part of a page searched for its character set and its kind.
constexpr qsizetype kSniffBytes = 1024;
// The style sheets of one page are read up to this many bytes together: the
// page's budget takes no more rules than that holds.
constexpr std::size_t kSheetBytesAPage = 8 << 20;
// How many sheets and pictures a page may name.
constexpr std::size_t kMaxPageResources = 32;
// The bytes of pictures handed to the page program at once.
constexpr std::size_t kBatchBytes = 16 << 20;
// What a page names is fetched side by side, this many at a time.
constexpr std::size_t kFetchesAtOnce = 4;
// All of a page's sheets have this long together from when the program first
// names them (not from the page's answer: a busy program on a loaded machine
// would leave none of them time): the page shows without a sheet that comes
// later, and is laid out again in its style when it comes.
constexpr std::chrono::milliseconds kSheetsDeadline{3000};
// What a page's pictures may hold in the box together, read and not yet
// handed to the program; one picture larger than that at most passes it.
constexpr std::size_t kPictureBytesHeld = 32 << 20;

} // namespace

bool shown_in_box(const QUrl& url) {
    const QString file = url.fileName().toLower();
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return true;
    }
    static const char* const shown[] = {"html", "htm", "shtml", "xhtml", "php",  "asp", "aspx", "jsp",
                                        "cgi",  "txt", "png",   "jpg",   "jpeg", "gif", "bmp"};
    const QString extension = file.mid(dot + 1);
    return std::any_of(std::begin(shown), std::end(shown),
                       [&extension](const char* known) { return extension == QLatin1String(known); });
}

SniffedKind sniff_kind(std::string_view bytes) {
    const QByteArray head =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).left(kSniffBytes);
    // A BMP's "BM" is followed by its info header's size at byte 14.
    const bool bmp = head.startsWith("BM") && head.size() > 14 &&
                     QByteArray::fromRawData("\x0C\x28\x34\x38\x6C\x7C", 6).contains(head[14]);
    if (head.startsWith("\x89PNG") || head.startsWith("\xFF\xD8\xFF") || head.startsWith("GIF8") || bmp) {
        return SniffedKind::image;
    }
    if (head.startsWith("%PDF") || head.contains('\0')) {
        return SniffedKind::other;
    }
    const QByteArray lower = head.trimmed().toLower();
    if (lower.startsWith('<') || lower.contains("<html") || lower.contains("<body")) {
        return SniffedKind::html;
    }
    return SniffedKind::text;
}

std::string fetch_page(std::string_view url, PageOrigin& origin) {
    origin = {std::string(url), AddressSpace::public_network};
    if (!use_winhttp) {
        HttpRequestOptions options;
        options.url = std::string(url);
        std::string address;
        options.final_url = &origin.url;
        options.connected_address = &address;
        std::string bytes = http_request_wininet(options);
        if (!use_winhttp) {
            origin.space = address_space(address).value_or(AddressSpace::public_network);
            return bytes;
        }
    }
    origin = {std::string(url), AddressSpace::public_network};
    return http_request(url);
}

BrowserResources::BrowserResources(std::function<void()> fetched)
    : m_fetched(std::move(fetched)), m_picture_budget(make_http_budget(kPictureBytesHeld)),
      m_self(std::make_shared<BrowserResources*>(this)) {}

BrowserResources::~BrowserResources() = default;

void BrowserResources::start_page(PageOrigin origin) {
    m_page = std::move(origin);
    m_sheet_bytes_left = kSheetBytesAPage;
    m_fetches_started = 0;
    m_sheets_until.reset();
}

void BrowserResources::queue(const page::Wants& wants) {
    if (!m_sheets_until) {
        m_sheets_until = std::chrono::steady_clock::now() + kSheetsDeadline;
    }
    // A sheet past the time for sheets is named again in the next round
    // while it is still on its way: it is fetched once.
    const auto on_its_way = [this](const std::string& sheet) {
        return std::any_of(m_to_fetch.begin(), m_to_fetch.end(),
                           [&sheet](const Named& named) { return named.sheet && named.address == sheet; }) ||
               std::any_of(m_fetching.begin(), m_fetching.end(), [&sheet](const auto& fetching) {
                   return fetching.second.named.sheet && fetching.second.named.address == sheet;
               });
    };
    for (const std::string& sheet : wants.sheets) {
        if (!on_its_way(sheet) && m_sheet_bytes_left > 0 && m_fetches_started < kMaxPageResources &&
            is_web_address(sheet)) {
            ++m_fetches_started;
            ++m_sheets_waiting;
            m_to_fetch.push_back({true, 0, sheet});
        }
    }
    for (const auto& [index, address] : wants.pictures) {
        if (m_fetches_started < kMaxPageResources && is_web_address(address)) {
            ++m_fetches_started;
            m_to_fetch.push_back({false, index, address});
        }
    }
}

bool BrowserResources::sheets_done() const {
    return m_sheets_waiting == 0 || std::chrono::steady_clock::now() >= *m_sheets_until;
}

void BrowserResources::start_fetches() {
    while (m_fetching.size() < kFetchesAtOnce && !m_to_fetch.empty()) {
        Named named = std::move(m_to_fetch.front());
        m_to_fetch.pop_front();
        const std::uint64_t id = ++m_fetch_ids;
        const std::weak_ptr<BrowserResources*> self = m_self;
        // Sheets are bounded by the page's bytes for sheets, pictures by what
        // they may hold together.
        FetchRules rules;
        rules.cookies = fetch_with_cookies(m_page.url, named.address, cookie_server());
        rules.page_space = m_page.space;
        std::unique_ptr<HttpFetch> fetch = http_fetch(
            named.address, named.sheet ? m_sheet_bytes_left : 0,
            [self, id](HttpAnswer answer) {
                if (const std::shared_ptr<BrowserResources*> alive = self.lock()) {
                    (*alive)->take_fetched(id, std::move(answer));
                }
            },
            named.sheet ? nullptr : m_picture_budget, std::move(rules));
        m_fetching.emplace(id, Fetching{std::move(named), std::move(fetch)});
    }
}

void BrowserResources::take_fetched(std::uint64_t id, HttpAnswer fetched) {
    std::string& answer = fetched.bytes;
    auto found = m_fetching.find(id);
    if (found == m_fetching.end()) {
        return;
    }
    const Named named = std::move(found->second.named);
    m_fetching.erase(found);
    // What the page may not read comes as if it had failed: a sheet still
    // counts as come, so the page is not held for it.
    const bool readable =
        named.sheet ? sheet_may_pass(fetched.content_type,
                                     fetched.one_origin && same_origin(m_page.url, named.address), answer)
                    : decodable_picture(answer);
    if (!readable && !answer.empty()) {
        // The address came from the page: only its origin, cut short, goes out.
        std::fprintf(stderr,
                     "quarvel: browser box: a %s of %.200s not handed to the page: served as \"%.64s\"\n",
                     named.sheet ? "sheet" : "picture", detail::url_origin(named.address).c_str(),
                     log_printable(fetched.content_type).c_str());
        answer.clear();
        fetched.charge.reset();
    }
    if (named.sheet) {
        --m_sheets_waiting;
        const std::size_t taken = std::min(m_sheet_bytes_left, answer.size());
        m_sheet_bytes_left -= taken;
        answer.resize(taken);
        m_sheets_came.emplace_back(named.address, std::move(answer));
    } else if (readable) {
        m_pictures_came.push_back({named.index, std::move(answer), std::move(fetched.charge)});
    }
    start_fetches();
    m_fetched();
}

void BrowserResources::drop(bool sheets_only) {
    for (auto it = m_fetching.begin(); it != m_fetching.end();) {
        if (!sheets_only || it->second.named.sheet) {
            it = m_fetching.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_to_fetch, [sheets_only](const Named& named) { return !sheets_only || named.sheet; });
    m_sheets_waiting = 0;
    if (!sheets_only) {
        m_sheets_came.clear();
        m_pictures_came.clear();
    }
    start_fetches();
}

// The pictures that have come, a batch's bytes at most (one picture at
// least), in the order they came.
page::Resources BrowserResources::take_pictures(Charges& charges) {
    page::Resources resources;
    std::size_t bytes = 0;
    while (!m_pictures_came.empty() &&
           (resources.pictures.empty() || bytes + m_pictures_came.front().bytes.size() <= kBatchBytes)) {
        Came& came = m_pictures_came.front();
        bytes += came.bytes.size();
        resources.pictures.emplace_back(came.index, std::move(came.bytes));
        charges.push_back(std::move(came.charge));
        m_pictures_came.pop_front();
    }
    return resources;
}

} // namespace platform

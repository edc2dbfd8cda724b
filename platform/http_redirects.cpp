/*
 * Runs an HTTP exchange on a curl handle one transfer at a time and decides after each answer
 * whether, and with what, another goes out. perform_following_redirects builds the next
 * RedirectHop from the status and target and passes it to `prepare`; set_up_hop turns a hop into
 * handle options. Each target is compared with the first url, not with the hop before it. Options
 * outlast a transfer, so a hop has to clear what it must not inherit.
 */
#include "platform/http_redirects.h"

#include "platform/curl_header_list.h"
#include "platform/text_util.h"

#include <QString>
#include <QUrl>
#include <cstdio>
#include <curl/curl.h>

namespace platform::detail {
namespace {

constexpr int kMaxRedirects = 5;

// Other 3xx answers, 300 and 304 among them, end the exchange as ordinary answers.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Copied at once, because libcurl owns the text and the next transfer may replace it.
std::string effective_url(CURL* c, std::string_view fallback) {
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    return effective != nullptr ? std::string(effective) : std::string(fallback);
}

struct Origin {
    QString scheme; // empty: the url names no host
    QString host;
    int port = 0;
};

// Whether the url starts with "scheme://", as libcurl reads one.
bool names_a_scheme(std::string_view url) {
    const auto separator = url.find("://");
    return separator != std::string_view::npos && separator > 0 && url.find_first_of("/?#") > separator;
}

Origin origin_of(std::string_view url) {
    QString text = QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size()));
    if (!names_a_scheme(url)) {
        text.prepend(QLatin1String("http://"));
    }
    const QUrl parsed(text, QUrl::TolerantMode);
    Origin origin{parsed.scheme().toLower(), parsed.host().toLower(), 0};
    if (!parsed.isValid() || origin.scheme.isEmpty() || origin.host.isEmpty()) {
        return {};
    }
    origin.port = parsed.port(origin.scheme == QLatin1String("https") ? 443 : 80);
    return origin;
}

} // namespace

std::string url_origin(std::string_view url) {
    const Origin origin = origin_of(url);
    if (origin.scheme.isEmpty()) {
        return {};
    }
    return (origin.scheme + QLatin1String("://") + origin.host + QLatin1Char(':') +
            QString::number(origin.port))
        .toStdString();
}

bool same_server(std::string_view first, std::string_view target) {
    const Origin from = origin_of(first);
    const Origin to = origin_of(target);
    if (from.scheme.isEmpty() || to.scheme.isEmpty() || from.host != to.host) {
        return false;
    }
    if (from.scheme == to.scheme) {
        return from.port == to.port;
    }
    // One way only: http on 80 may move to https on 443, and 8080 to 8080, but 8080 to 443 fails,
    // and so does a step from https down to http.
    const bool to_tls = from.scheme == QLatin1String("http") && to.scheme == QLatin1String("https");
    return to_tls && (from.port == to.port || (from.port == 80 && to.port == 443));
}

bool hop_keeps_header_line(const RedirectHop& hop, std::string_view line) {
    if (hop.same_server) {
        return true;
    }
    // "Name;" is how a line with an empty value is given to libcurl.
    const std::string name = ascii_lower(trim_text(line.substr(0, line.find_first_of(":;"))));
    return name != "cookie" && name != "authorization";
}

// The flag alone is not enough: an exchange that began on another server has it set on its first
// hop too.
bool hop_uses_cookie_store(const RedirectHop& hop, std::string_view cookie_server) {
    return hop.same_server && same_server(cookie_server, hop.url);
}

// `lines` is the first request's full set, filtered afresh for each hop, so a hop back to the
// first server regains its Cookie line.
bool set_up_hop(void* easy, const RedirectHop& hop, const std::vector<std::string>& lines,
                const HopCredentials& credentials, std::unique_ptr<CurlHeaderList>& headers) {
    auto* c = static_cast<CURL*>(easy);
    // Built aside, so a failed add leaves the handle and the old list as they were.
    auto kept = std::make_unique<CurlHeaderList>();
    for (const auto& line : lines) {
        if (hop_keeps_header_line(hop, line) && !kept->add(line)) {
            return false;
        }
    }
    curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
    // libcurl keeps only the pointer: the new list is set before the move below frees the old one.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, kept->get());
    headers = std::move(kept);
    if (!hop.keeps_body) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        // A method name left here would be sent in place of GET.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    }
    // Set on every hop: a later hop may lead back to the first server.
    if (credentials.cookie_share != nullptr) {
        // Detached, libcurl neither sends the store's cookies nor files the answer's.
        curl_easy_setopt(c, CURLOPT_SHARE,
                         hop_uses_cookie_store(hop, credentials.cookie_server) ? credentials.cookie_share
                                                                               : nullptr);
    }
    // Null takes the name off the handle when an earlier hop had set it.
    if (!credentials.user_name.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, hop.same_server ? credentials.user_name.c_str() : nullptr);
    }
    if (!credentials.password.empty()) {
        curl_easy_setopt(c, CURLOPT_PASSWORD, hop.same_server ? credentials.password.c_str() : nullptr);
    }
    return true;
}

RedirectOutcome perform_following_redirects(void* easy, std::string_view url, bool follow, bool sends_body,
                                            bool has_body,
                                            const std::function<bool(const RedirectHop&)>& prepare,
                                            const std::function<void(const RedirectHop&)>& answered) {
    auto* c = static_cast<CURL*>(easy);
    RedirectHop hop{std::string(url), true, true};
    std::string first_url;
    std::string first_origin;
    for (int redirects = 0;; ++redirects) {
        if (!prepare(hop) || curl_easy_perform(c) != CURLE_OK) {
            return RedirectOutcome::failed;
        }
        // Called before the redirect is judged, so an answer that ends in `refused` or `failed` is
        // reported too.
        if (answered) {
            answered(hop);
        }
        if (redirects == 0) {
            // As libcurl read it: a url without a scheme was taken as http.
            first_url = effective_url(c, url);
            first_origin = url_origin(first_url);
        }
        long status = 0;
        char* target = nullptr;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
        if (!follow || !is_redirect(status) || target == nullptr) {
            return RedirectOutcome::answered;
        }
        // `redirects` counts those already followed: the sixth request is sent with it at 5, and a
        // redirect in its answer fails.
        if (redirects == kMaxRedirects) {
            return RedirectOutcome::failed;
        }
        RedirectHop next;
        next.url = target;
        // A dropped body never comes back: after a POST met a 302, a later 307 repeats the GET. A
        // GET or HEAD keeps its method through any of the five statuses.
        next.keeps_body = hop.keeps_body && (status == 307 || status == 308 || !sends_body);
        next.same_server = same_server(first_url, next.url);
        if (has_body && next.keeps_body && !next.same_server) {
            const std::string origin = url_origin(next.url);
            // The target came from the server: only its origin, cut short, goes out.
            std::fprintf(stderr,
                         "quarvel: http: %s answered %ld to %.200s: not followed, the request's body "
                         "goes only to the server it was sent to\n",
                         first_origin.c_str(), status,
                         origin.empty() ? "an address without a host" : origin.c_str());
            return RedirectOutcome::refused;
        }
        hop = std::move(next);
    }
}

} // namespace platform::detail

#include "platform/http_redirects.h"

#include <QString>
#include <QUrl>
#include <cstdio>
#include <curl/curl.h>

namespace platform::detail {
namespace {

constexpr int kMaxRedirects = 5;

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string effective_url(CURL* c, std::string_view fallback) {
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    return effective != nullptr ? std::string(effective) : std::string(fallback);
}

} // namespace

std::string url_origin(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    const QString host = parsed.host().toLower();
    if (!parsed.isValid() || scheme.isEmpty() || host.isEmpty()) {
        return {};
    }
    const int port = parsed.port(scheme == QLatin1String("https") ? 443 : 80);
    return (scheme + QLatin1String("://") + host + QLatin1Char(':') + QString::number(port)).toStdString();
}

RedirectOutcome perform_following_redirects(void* easy, std::string_view url, bool follow, bool sends_body,
                                            bool has_body,
                                            const std::function<bool(const RedirectHop&)>& prepare) {
    auto* c = static_cast<CURL*>(easy);
    RedirectHop hop{std::string(url), true, true};
    std::string first_origin;
    for (int redirects = 0;; ++redirects) {
        if (!prepare(hop) || curl_easy_perform(c) != CURLE_OK) {
            return RedirectOutcome::failed;
        }
        if (redirects == 0) {
            // As libcurl read it: a url without a scheme was taken as http.
            first_origin = url_origin(effective_url(c, url));
        }
        long status = 0;
        char* target = nullptr;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target);
        if (!follow || !is_redirect(status) || target == nullptr) {
            return RedirectOutcome::answered;
        }
        if (redirects == kMaxRedirects) {
            return RedirectOutcome::failed;
        }
        RedirectHop next;
        next.url = target;
        next.keeps_body = hop.keeps_body && (status == 307 || status == 308 || !sends_body);
        const std::string origin = url_origin(next.url);
        next.same_origin = !origin.empty() && origin == first_origin;
        if (has_body && next.keeps_body && !next.same_origin) {
            // The target came from the server: only its origin, cut short, goes out.
            std::fprintf(stderr,
                         "quarvel: http: %s answered %ld to %.200s: not followed, the request's body "
                         "goes only to the origin it was sent to\n",
                         first_origin.c_str(), status,
                         origin.empty() ? "an address without a host" : origin.c_str());
            return RedirectOutcome::refused;
        }
        hop = std::move(next);
    }
}

} // namespace platform::detail

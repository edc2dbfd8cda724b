/*
 * Parses address text tolerantly, then judges it by the same test as a ready-made URL.
 */
#include "platform/web_address.h"

#include "platform/qt_text.h"

#include <QUrl>

namespace platform {

bool is_web_address(std::string_view address) {
    return is_web_url(QUrl(to_qstring(address), QUrl::TolerantMode));
}

bool is_web_url(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace platform

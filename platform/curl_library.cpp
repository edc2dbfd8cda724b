// libcurl, with the TLS, name, directory and compression libraries it brings
// (some twenty-five), is loaded at the first request instead of with the
// program: binding them all at start took a good share of the time until the
// login window shows, and nothing is requested before it. The functions the
// client calls are defined here, in its place at link time, and forward to
// the library once it is loaded. Without the library a request fails the
// way a dead server does.
//
// Hidden, so that libcurl's own calls to these names can never be bound to
// these forwarders instead of to libcurl itself.
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

#include "platform/late_library.h"
#include <cstdarg>

namespace {

#define QUARVEL_CURL_CALLS(X)                                                                                \
    X(curl_global_init)                                                                                      \
    X(curl_easy_init)                                                                                        \
    X(curl_easy_cleanup)                                                                                     \
    X(curl_easy_perform)                                                                                     \
    X(curl_easy_setopt)                                                                                      \
    X(curl_easy_getinfo)                                                                                     \
    X(curl_getdate)                                                                                          \
    X(curl_share_init)                                                                                       \
    X(curl_share_setopt)                                                                                     \
    X(curl_slist_append)                                                                                     \
    X(curl_slist_free_all)

QUARVEL_LATE_LIBRARY(CurlLibrary, curl, "libcurl.so.4", QUARVEL_CURL_CALLS)

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().loaded ? curl().curl_global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    return curl().loaded ? curl().curl_easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
    if (handle != nullptr && curl().loaded) {
        curl().curl_easy_cleanup(handle);
    }
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().loaded ? curl().curl_easy_perform(handle) : CURLE_FAILED_INIT;
}

// The value's type follows from the option's number, as libcurl itself reads
// it: a long, a data pointer, a function pointer, a curl_off_t, or a blob
// pointer.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    if (!curl().loaded) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, option);
    CURLcode result = CURLE_OK;
    const auto set = curl().curl_easy_setopt;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = set(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = set(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        result = set(handle, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = set(handle, option, va_arg(args, curl_off_t));
    } else {
        result = set(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    if (!curl().loaded) {
        return CURLE_FAILED_INIT;
    }
    va_list args;
    va_start(args, info);
    const CURLcode result = curl().curl_easy_getinfo(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

time_t curl_getdate(const char* text, const time_t* unused) {
    return curl().loaded ? curl().curl_getdate(text, unused) : -1;
}

CURLSH* curl_share_init() {
    return curl().loaded ? curl().curl_share_init() : nullptr;
}

CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    if (!curl().loaded) {
        return CURLSHE_NOT_BUILT_IN;
    }
    va_list args;
    va_start(args, option);
    CURLSHcode result = CURLSHE_OK;
    const auto set = curl().curl_share_setopt;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        result = set(share, option, va_arg(args, int));
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        result = set(share, option, va_arg(args, void (*)()));
        break;
    default:
        result = set(share, option, va_arg(args, void*));
        break;
    }
    va_end(args);
    return result;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().loaded ? curl().curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list != nullptr && curl().loaded) {
        curl().curl_slist_free_all(list);
    }
}

} // extern "C"

/*
 * Grows one libcurl header list a line at a time; a failed append leaves the earlier lines owned
 * here.
 */
#include "platform/curl_header_list.h"

#include <curl/curl.h>

namespace platform {

CurlHeaderList::~CurlHeaderList() {
    curl_slist_free_all(m_head);
}

bool CurlHeaderList::add(const std::string& line) {
    curl_slist* next = curl_slist_append(m_head, line.c_str());
    if (next == nullptr) {
        return false;
    }
    m_head = next;
    return true;
}

} // namespace platform

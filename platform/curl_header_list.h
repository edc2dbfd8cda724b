#pragma once
// The header lines of one libcurl request, freed with it.

struct curl_slist;

#include <string>

namespace platform {

class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // False when the line could not be added.
    bool add(const std::string& line);
    curl_slist* get() const { return m_head; }

private:
    curl_slist* m_head = nullptr;
};

} // namespace platform

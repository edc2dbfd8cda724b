#pragma once
// Values that a person typed or another player wrote go into a form text
// only through `form_encode`, so "&", "=", "%" and "+" in them cannot split or
// change the fields of a request.

#include <string>
#include <string_view>

namespace core {

// GBK text to UTF-8, then every byte outside the unreserved ASCII characters
// (letters, digits, "-", ".", "_", "~") as "%XX". The result is plain ASCII,
// so the GBK to UTF-8 conversion of the whole body before sending leaves it
// as it is, and the server's form decoding gives the UTF-8 text back.
std::string form_encode(std::string_view gbk);

} // namespace core

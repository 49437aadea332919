// Byte-level pieces of HTTP/1.x heads shared by the request and the
// response readers.
#pragma once

#include <cstddef>
#include <string>

namespace http_text {

// A character of a token (a method or a header name).
bool IsTokenChar(char c);
// |a| equals the lower-case |b| in any case.
bool EqualsIgnoringCase(const std::string& a, const char* b);
// text from |begin| without the blanks around it.
std::string Trimmed(const std::string& text, size_t begin);

}  // namespace http_text

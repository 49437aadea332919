/*
 * Character test, comparison and trimming for HTTP heads, built on fixed ASCII ranges so the
 * results do not depend on the locale.
 */
#include "engine/net/http_text.h"

#include <cstring>

namespace http_text {

bool IsTokenChar(char c) {
  // The NUL is ruled out first because strchr also matches the string's terminator.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = a[i];
    // Only |a| is folded, so an upper-case letter in |b| could never match.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

std::string Trimmed(const std::string& text, size_t begin) {
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

}  // namespace http_text

#include "engine/net/offer_url.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Unreserved characters and sub-delimiters: what a host name and a path
// segment may hold besides percent escapes.
bool IsPlainUrlChar(char c) {
  return IsAlpha(c) || IsDigit(c) || (c != '\0' && std::strchr("-._~!$&'()*+,;=", c) != nullptr);
}

// True when text[i] begins a well-formed "%XX".
bool IsEscape(const std::string& text, size_t i) {
  return text[i] == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2]);
}

// A host up to |end|: a bracketed literal ("[" hex digits, ':' and '.'
// "]") or a name of plain characters and escapes. Never empty.
bool IsHost(const std::string& url, size_t begin, size_t end) {
  if (begin >= end) return false;
  if (url[begin] == '[') {
    if (end - begin < 3 || url[end - 1] != ']') return false;
    for (size_t i = begin + 1; i + 1 < end; ++i) {
      if (!IsHexDigit(url[i]) && url[i] != ':' && url[i] != '.') return false;
    }
    return true;
  }
  for (size_t i = begin; i < end; ++i) {
    if (IsEscape(url, i)) {
      i += 2;
    } else if (!IsPlainUrlChar(url[i])) {
      return false;
    }
  }
  return true;
}

bool IsPath(const std::string& url, size_t begin) {
  for (size_t i = begin; i < url.size(); ++i) {
    if (IsEscape(url, i)) {
      i += 2;
    } else if (!IsPlainUrlChar(url[i]) && url[i] != '/' && url[i] != ':' && url[i] != '@') {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseOfferUrl(const std::string& url, OfferUrl* parsed) {
  static const char kScheme[] = "http://";
  const size_t schemeLength = sizeof(kScheme) - 1;
  if (url.size() > kMaxOfferUrlLength || url.size() <= schemeLength) return false;
  for (size_t i = 0; i < schemeLength; ++i) {
    const char c = IsAlpha(url[i]) ? static_cast<char>(url[i] | 0x20) : url[i];
    if (c != kScheme[i]) return false;
  }
  const size_t hostBegin = schemeLength;
  const size_t pathBegin = std::min(url.find('/', hostBegin), url.size());
  // The port follows the last colon of the authority; a bracketed literal
  // holds colons of its own.
  const size_t colon = url.rfind(':', pathBegin - 1);
  if (colon == std::string::npos || colon < hostBegin) return false;
  if (!IsHost(url, hostBegin, colon)) return false;

  const size_t portDigits = pathBegin - colon - 1;
  if (portDigits == 0 || portDigits > 5) return false;
  uint32_t port = 0;
  for (size_t i = colon + 1; i < pathBegin; ++i) {
    if (!IsDigit(url[i])) return false;
    port = port * 10 + static_cast<uint32_t>(url[i] - '0');
  }
  if (port == 0 || port > 65535) return false;
  if (!IsPath(url, pathBegin)) return false;

  parsed->host = url.substr(hostBegin, colon - hostBegin);
  parsed->port = static_cast<uint16_t>(port);
  parsed->path = url.substr(pathBegin);
  return true;
}

std::string OfferBaseUrl(const std::string& url, const std::string& peer) {
  OfferUrl parsed;
  if (!ParseOfferUrl(url, &parsed)) return std::string();
  return "http://" + peer + ":" + std::to_string(parsed.port) + parsed.path;
}

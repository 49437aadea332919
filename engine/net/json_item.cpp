/*
 * Reads JSON text into a tree of linked items, builds and queries such trees and prints them back.
 * Parser works by recursive descent: ParseValue picks the reader for the next character, and
 * ParseContainer calls it again for every child while a shared cursor moves forward. A child is
 * linked into the tree before it is filled, so deleting the root also cleans up after a failed
 * parse. Printer walks the same child and next links and appends to one string. Items come from
 * new, their strings and keys from malloc, and JsonDelete relies on that split.
 */
#include "engine/net/json_item.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Failure is a null return, not an exception; callers check for it.
JsonItem* NewItem() { return new (std::nothrow) JsonItem(); }

// Uses malloc because the copies are released with free, in JsonDelete and JsonFree.
char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// |last| is the caller's tail pointer, which spares a walk along the list for each append; null
// means the parent has no child yet.
void AppendChild(JsonItem* parent, JsonItem*& last, JsonItem* item) {
  if (!last) {
    parent->child = item;
  } else {
    last->next = item;
    item->prev = last;
  }
  last = item;
}

// The -1 for a NUL is what stops ReadHex4 at the end of the text.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly four hex digits; stops at the NUL, never past it.
bool ReadHex4(const char* p, unsigned* out) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    int digit = HexDigitValue(p[i]);
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 14 and then 14 * 16 +
    // 9 = 233.
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  *out = value;
  return true;
}

// Length of the valid UTF-8 sequence at |p| (at most |avail| bytes), 0 when
// the bytes are not UTF-8 (overlong forms, surrogates and values above
// U+10FFFF included).
size_t Utf8SequenceLength(const unsigned char* p, size_t avail) {
  unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t length;
  // The second byte normally lies in 0x80 to 0xBF; four lead bytes narrow that range.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would encode a value below U+0800, which fits two bytes.
    if (lead == 0xE0) lo = 0xA0;
    // Above 0x9F the surrogates U+D800 to U+DFFF would begin.
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below 0x90 the value would fit three bytes.
    if (lead == 0xF0) lo = 0x90;
    // Above 0x8F the value would pass U+10FFFF.
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before any byte after the lead is read.
  if (avail < length) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

// Writes 1 to 4 bytes without a NUL and returns the count. U+20AC becomes E2 82 AC: the top 4
// bits, then two groups of 6. The caller passes values up to 0x10FFFF.
size_t WriteUtf8(unsigned code, char* out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Each parse method takes the cursor by reference and, on success, leaves it just past what it
// read. On failure the cursor may have moved, and |error| marks the place in the caller's text.
class Parser {
 public:
  // Position of the failure; meaningful only after a false return.
  const char* error = nullptr;

  bool ParseValue(JsonItem* item, const char*& p, int depth);

 private:
  bool Fail(const char* at) {
    error = at;
    return false;
  }
  static const char* SkipSpace(const char* p) {
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
  }
  bool ParseNumber(JsonItem* item, const char*& p);
  bool ParseString(JsonItem* item, const char*& p);
  bool ParseContainer(JsonItem* item, const char*& p, int depth, bool object);
  bool ParseMemberName(JsonItem* member, const char*& p);
};

// Expects the cursor on the first character of the value, with blanks already skipped. strncmp
// stops at the NUL, so a text shorter than a keyword is not overrun.
bool Parser::ParseValue(JsonItem* item, const char*& p, int depth) {
  if (std::strncmp(p, "null", 4) == 0) {
    item->type = JsonNull;
    p += 4;
    return true;
  }
  if (std::strncmp(p, "false", 5) == 0) {
    item->type = JsonFalse;
    p += 5;
    return true;
  }
  if (std::strncmp(p, "true", 4) == 0) {
    item->type = JsonTrue;
    item->valueInt = 1;
    p += 4;
    return true;
  }
  switch (*p) {
    case '"':
      return ParseString(item, p);
    case '[':
      return ParseContainer(item, p, depth, false);
    case '{':
      return ParseContainer(item, p, depth, true);
    default:
      if (*p == '-' || (*p >= '0' && *p <= '9')) return ParseNumber(item, p);
      // An empty text ends up here as well, with the position at its NUL.
      return Fail(p);
  }
}

// Keeps the digits in two forms: |whole| holds an exact 64-bit integer part, |mantissa| all digits
// as a double. Which one counts depends on whether a fraction or an exponent follows.
bool Parser::ParseNumber(JsonItem* item, const char*& p) {
  const char* start = p;
  int sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  if (*p < '0' || *p > '9') return Fail(start);  // a lone minus sign

  uint64_t whole = 0;
  bool wholeOverflow = false;
  double mantissa = 0.0;  // every digit read, as one decimal integer
  if (*p == '0') ++p;
  while (*p >= '0' && *p <= '9') {
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before the multiplication: after 1844674407370955161 a digit 5 still fits, being
    // UINT64_MAX, while a 6 does not.
    if (whole > (UINT64_MAX - digit) / 10) wholeOverflow = true;
    whole = whole * 10 + digit;
    mantissa = mantissa * 10.0 + digit;
    ++p;
  }

  // Past 64 bits the integer part wrapped; the double sum of the digits
  // still gives the value (long "%.15f" texts of large doubles).
  double running = wholeOverflow ? mantissa : static_cast<double>(whole);
  long long fractionDigits = 0;
  // The point is taken only with a digit behind it. In "[1.]" the cursor stays on the point, and
  // the container then fails there.
  if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
    ++p;
    double factor = 0.1;
    while (*p >= '0' && *p <= '9') {
      unsigned digit = static_cast<unsigned>(*p - '0');
      running += digit * factor;
      factor *= 0.1;
      mantissa = mantissa * 10.0 + digit;
      ++fractionDigits;
      ++p;
    }
  }

  long long exponent = 0;
  bool hasExponent = false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    int expSign = 1;
    if (*p == '+') {
      ++p;
    } else if (*p == '-') {
      expSign = -1;
      ++p;
    }
    while (*p >= '0' && *p <= '9') {
      // Far beyond any finite double; the cap keeps the count from wrapping.
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    exponent *= expSign;
    // An exponent of zero changes nothing, so "5e0" stays an integer.
    hasExponent = exponent != 0;
  }

  if (fractionDigits == 0 && !hasExponent) {
    // Integers that do not fit 64 bits used to wrap silently: refuse them.
    if (wholeOverflow) return Fail(start);
    // The negative side reaches one further than the positive: 2^63 itself is the magnitude of
    // INT64_MIN.
    if (sign < 0 && whole > (uint64_t{1} << 63)) return Fail(start);
    item->type = JsonInt;
    item->sign = sign;
    // Negative numbers are kept in two's complement, so -5 is stored as 2^64 - 5 and a cast to
    // int64_t gives -5 back.
    item->valueInt = sign < 0 ? (~whole + 1) : whole;
    item->valueDouble = sign * static_cast<double>(whole);
    return true;
  }

  double value;
  if (!hasExponent) {
    value = sign * running;
  } else {
    // The fraction digits inside the mantissa are taken back out of the exponent: "1.25e3" is 125
    // * 10^(3 - 2) = 1250.
    value = sign * mantissa * std::pow(10.0, static_cast<double>(exponent - fractionDigits));
  }
  // A text such as "1e400" overflows to infinity and is refused.
  if (!std::isfinite(value)) return Fail(start);
  item->type = JsonDouble;
  item->sign = sign;
  // Only the integer part, without the sign: "-2.5" leaves 2 here and -1 in |sign|.
  item->valueInt = whole;
  item->valueDouble = value;
  return true;
}

// Works in two passes: the first finds the closing quote and an upper bound for the buffer, the
// second decodes into it. The cursor moves only on success.
bool Parser::ParseString(JsonItem* item, const char*& p) {
  const char* start = p;
  if (*p != '"') return Fail(p);

  // Bound the decoded length; an escape counts once and skips its next byte,
  // but never the terminating NUL.
  size_t bound = 0;
  const char* scan = p + 1;
  while (*scan && *scan != '"') {
    // Stepping over the escaped byte keeps an escaped quote from ending the string.
    if (*scan == '\\' && scan[1]) ++scan;
    ++scan;
    ++bound;
  }
  if (*scan != '"') return Fail(start);  // unterminated

  char* out = static_cast<char*>(std::malloc(bound + 1));
  if (!out) return Fail(start);
  size_t length = 0;
  const char* q = p + 1;
  // Copies the UTF-8 character at q; false when it is not one.
  auto copyCharacter = [&]() {
    // The limit is the closing quote, so a truncated sequence cannot swallow it.
    size_t seq = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(q),
                                    static_cast<size_t>(scan - q));
    if (seq == 0) return false;
    std::memcpy(out + length, q, seq);
    length += seq;
    q += seq;
    return true;
  };
  while (*q != '"') {
    unsigned char c = static_cast<unsigned char>(*q);
    if (c != '\\') {
      if (!copyCharacter()) {
        std::free(out);
        return Fail(q);
      }
      continue;
    }
    ++q;  // the byte after the backslash; the count above guarantees one
    switch (*q) {
      case 'b': out[length++] = '\b'; ++q; break;
      case 'f': out[length++] = '\f'; ++q; break;
      case 'n': out[length++] = '\n'; ++q; break;
      case 'r': out[length++] = '\r'; ++q; break;
      case 't': out[length++] = '\t'; ++q; break;
      case 'u': {
        unsigned code;
        // The closing quote is no hex digit, so an escape cut short fails without reading past it.
        if (!ReadHex4(q + 1, &code)) {
          std::free(out);
          return Fail(q - 1);
        }
        q += 5;
        // A zero would cut the NUL-terminated result short, and a low surrogate means nothing on
        // its own. Such escapes are dropped from the text; the parse goes on.
        bool valid = code != 0 && !(code >= 0xDC00 && code <= 0xDFFF);
        if (code >= 0xD800 && code <= 0xDBFF) {
          unsigned low = 0;
          if (q[0] == '\\' && q[1] == 'u' && ReadHex4(q + 2, &low)) {
            q += 6;  // the partner's escape is consumed whatever it holds
            if (low >= 0xDC00 && low <= 0xDFFF) {
              // Each half gives 10 bits: D83D and DE00 yield 0x10000 + (0x3D << 10) + 0x200 =
              // 0x1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              valid = false;
            }
          } else {
            valid = false;
          }
        }
        // Every escape yields at most as many bytes as it occupies, so the
        // bounded buffer holds the result.
        if (valid) length += WriteUtf8(code, out + length);
        break;
      }
      default:
        // Any other escaped character stands for itself, and is UTF-8 like
        // every other character of the text.
        if (!copyCharacter()) {
          std::free(out);
          return Fail(q);
        }
        break;
    }
  }
  out[length] = '\0';
  // The item owns the buffer from here on, and JsonDelete frees it.
  item->valueString = out;
  item->type = JsonString;
  p = q + 1;
  return true;
}

// Arrays and objects: the members of an object carry a name and a colon
// before their value; the rest is the same.
bool Parser::ParseContainer(JsonItem* item, const char*& p, int depth, bool object) {
  // The root has depth 0. The limit bounds the recursion here and, for parsed trees, that of
  // JsonDelete and the printer.
  if (depth >= kJsonMaxDepth) return Fail(p);
  const char close = object ? '}' : ']';
  item->type = object ? JsonObject : JsonArray;
  p = SkipSpace(p + 1);
  if (*p == close) {
    ++p;
    return true;
  }
  JsonItem* last = nullptr;
  for (;;) {
    JsonItem* child = NewItem();
    if (!child) return Fail(p);
    // Linked while still empty, so the early returns below need no cleanup: deleting the root
    // reaches this child too.
    AppendChild(item, last, child);
    if (object && !ParseMemberName(child, p)) return false;
    if (!ParseValue(child, p, depth + 1)) return false;
    p = SkipSpace(p);
    if (*p == ',') {
      // After a comma the loop demands another element, so "[1,]" fails at the bracket.
      p = SkipSpace(p + 1);
      continue;
    }
    if (*p == close) {
      ++p;
      return true;
    }
    return Fail(p);
  }
}

// Reads the name with the string parser and then moves the text from the value to the key.
bool Parser::ParseMemberName(JsonItem* member, const char*& p) {
  if (!ParseString(member, p)) return false;
  member->key = member->valueString;
  // Without this, key and value would share one buffer and JsonDelete would free it twice.
  // ParseValue overwrites the string type set on the way.
  member->valueString = nullptr;
  p = SkipSpace(p);
  if (*p != ':') return Fail(p);
  p = SkipSpace(p + 1);
  return true;
}

// Printer -------------------------------------------------------------------

class Printer {
 public:
  // The string is borrowed and must outlive the printer.
  explicit Printer(std::string* out) : mOut(out) {}

  bool PrintValue(const JsonItem* item, int depth, bool formatted);

 private:
  // Digits come out lowest first and are then appended in reverse. The do loop makes 0 print as
  // "0", and the largest value has 20 digits.
  void PrintUnsigned(uint64_t value) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) mOut->push_back(digits[--n]);
  }
  void PrintInt(const JsonItem* item) {
    // A sign of -1 alone does not mean negative, because JsonCreateInt sets it for positive values
    // too; the top bit decides.
    if (item->sign == -1 && static_cast<int64_t>(item->valueInt) < 0) {
      mOut->push_back('-');
      // Undoes the two's complement: 2^64 - 5 becomes 5. INT64_MIN comes out right as well, since
      // the arithmetic is unsigned.
      PrintUnsigned(~item->valueInt + 1);
    } else {
      PrintUnsigned(item->valueInt);
    }
  }
  void PrintDouble(double value) {
    if (!std::isfinite(value)) {
      mOut->append("null");  // "%.15f" would give text that is not JSON
      return;
    }
    // The largest double needs 309 integer digits, a sign, a point and 15
    // decimals: well inside this buffer.
    char buffer[400];
    int n = std::snprintf(buffer, sizeof(buffer), "%.15f", value);
    // snprintf returns the length it wanted, which is why the count is capped by the buffer.
    if (n > 0) mOut->append(buffer, static_cast<size_t>(n) < sizeof(buffer) ? n : sizeof(buffer) - 1);
  }
  void PrintString(const char* text);
  bool PrintArray(const JsonItem* item, int depth, bool formatted);
  bool PrintObject(const JsonItem* item, int depth, bool formatted);

  std::string* mOut;
};

// Null text prints as an empty string, "".
void Printer::PrintString(const char* text) {
  mOut->push_back('"');
  if (text) {
    for (const char* p = text; *p; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      switch (c) {
        case '"': mOut->append("\\\""); break;
        case '\\': mOut->append("\\\\"); break;
        case '\b': mOut->append("\\b"); break;
        case '\t': mOut->append("\\t"); break;
        case '\n': mOut->append("\\n"); break;
        case '\f': mOut->append("\\f"); break;
        case '\r': mOut->append("\\r"); break;
        default:
          if (c < 32) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", c);
            mOut->append(escape);
          } else {
            mOut->push_back(static_cast<char>(c));
          }
      }
    }
  }
  mOut->push_back('"');
}

bool Printer::PrintValue(const JsonItem* item, int depth, bool formatted) {
  if (!item) return false;
  // The mask leaves out bits above the low byte, so an item that carries such flags still prints
  // by its kind.
  switch (item->type & 0xFF) {
    case JsonFalse: mOut->append("false"); return true;
    case JsonTrue: mOut->append("true"); return true;
    case JsonNull: mOut->append("null"); return true;
    case JsonInt: PrintInt(item); return true;
    case JsonDouble: PrintDouble(item->valueDouble); return true;
    case JsonString: PrintString(item->valueString); return true;
    case JsonArray: return PrintArray(item, depth, formatted);
    case JsonObject: return PrintObject(item, depth, formatted);
    default: return false;
  }
}

// Arrays stay on one line even when formatted; the depth is still passed down so that objects
// inside them indent properly.
bool Printer::PrintArray(const JsonItem* item, int depth, bool formatted) {
  mOut->push_back('[');
  for (const JsonItem* child = item->child; child; child = child->next) {
    if (!PrintValue(child, depth + 1, formatted)) return false;
    if (child->next) mOut->append(formatted ? ", " : ",");
  }
  mOut->push_back(']');
  return true;
}

// Formatted, each member has its own line, one tab deeper than the closing brace, with a tab
// between colon and value. An empty object still gets a line break between its braces.
bool Printer::PrintObject(const JsonItem* item, int depth, bool formatted) {
  mOut->push_back('{');
  if (formatted) mOut->push_back('\n');
  for (const JsonItem* child = item->child; child; child = child->next) {
    if (formatted) mOut->append(static_cast<size_t>(depth + 1), '\t');
    PrintString(child->key);
    mOut->push_back(':');
    if (formatted) mOut->push_back('\t');
    if (!PrintValue(child, depth + 1, formatted)) return false;
    if (child->next) mOut->push_back(',');
    if (formatted) mOut->push_back('\n');
  }
  if (formatted) mOut->append(static_cast<size_t>(depth), '\t');
  mOut->push_back('}');
  return true;
}

}  // namespace

// Returns a tree the caller releases with JsonDelete, or null. Parsing ends with the first
// complete value; what follows it is not examined.
JsonItem* JsonParse(const char* text, const char** errorPos) {
  if (errorPos) *errorPos = nullptr;
  if (!text) return nullptr;
  JsonItem* root = NewItem();
  if (!root) {
    if (errorPos) *errorPos = text;
    return nullptr;
  }
  Parser parser;
  const char* p = text;
  while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
  if (!parser.ParseValue(root, p, 0)) {
    JsonDelete(root);
    // The position points into the caller's text, not into the deleted tree, and is valid as long
    // as that text is.
    if (errorPos) *errorPos = parser.error ? parser.error : p;
    return nullptr;
  }
  return root;
}

// Frees the item together with all siblings after it and does not touch the parent's links, so it
// is meant for a root or an item not yet added anywhere. Null is accepted.
void JsonDelete(JsonItem* item) {
  // Siblings iteratively; children recursively (their depth is bounded by
  // the reader, and by the caller for trees built by hand).
  while (item) {
    // Read before the item is gone.
    JsonItem* next = item->next;
    // A reference does not own its children or its string; its key is still its own.
    if (!(item->type & JsonIsReference)) {
      if (item->child) JsonDelete(item->child);
      std::free(item->valueString);
    }
    std::free(item->key);
    delete item;
    item = next;
  }
}

int JsonGetArraySize(const JsonItem* array) {
  if (!array) return 0;
  int count = 0;
  for (const JsonItem* c = array->child; c; c = c->next) ++count;
  return count;
}

// Walks from the first child on each call, so following |next| is cheaper than looping over
// indexes. An index past the end gives null.
JsonItem* JsonGetArrayItem(const JsonItem* array, int index) {
  if (!array || index < 0) return nullptr;
  JsonItem* c = array->child;
  while (c && index > 0) {
    c = c->next;
    --index;
  }
  return c;
}

// Null equals only null; against a text it gives 1 on either side, so the result suits a test for
// equality, not sorting.
int JsonStrCaseCmp(const char* a, const char* b) {
  if (!a) return b ? 1 : 0;
  if (!b) return 1;
  for (;; ++a, ++b) {
    // tolower is undefined for negative values, which a plain char above 0x7F may be.
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

// Searches in order and ignores case, so of several members with the same name the first one wins.
JsonItem* JsonGetObjectItem(const JsonItem* object, const char* name) {
  if (!object) return nullptr;
  for (JsonItem* c = object->child; c; c = c->next) {
    if (JsonStrCaseCmp(c->key, name) == 0) return c;
  }
  return nullptr;
}

bool JsonGetInt64(const JsonItem* item, int64_t* out) {
  if (JsonTypeOf(item) != JsonInt) return false;
  // A sign other than -1 marks an unsigned value, which must not turn negative in the cast.
  if (item->sign != -1 && item->valueInt > static_cast<uint64_t>(INT64_MAX)) return false;
  *out = static_cast<int64_t>(item->valueInt);
  return true;
}

bool JsonGetInt32(const JsonItem* item, int32_t* out) {
  int64_t value;
  if (!JsonGetInt64(item, &value)) return false;
  // Out of range is a failure, not a truncation, and leaves |*out| untouched.
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool JsonGetUInt64(const JsonItem* item, uint64_t* out) {
  if (JsonTypeOf(item) != JsonInt) return false;
  // Refuses truly negative values only; a positive one from JsonCreateInt has sign -1 but a clear
  // top bit.
  if (item->sign == -1 && static_cast<int64_t>(item->valueInt) < 0) return false;
  *out = item->valueInt;
  return true;
}

bool JsonGetBool(const JsonItem* item, bool* out) {
  int type = JsonTypeOf(item);
  if (type != JsonTrue && type != JsonFalse) return false;
  *out = type == JsonTrue;
  return true;
}

// The text still belongs to the item and goes away with it.
const char* JsonGetStringValue(const JsonItem* item) {
  return JsonTypeOf(item) == JsonString ? item->valueString : nullptr;
}

JsonItem* JsonCreateNull() {
  JsonItem* item = NewItem();
  if (item) item->type = JsonNull;
  return item;
}

JsonItem* JsonCreateBool(bool value) {
  JsonItem* item = NewItem();
  if (item) {
    item->type = value ? JsonTrue : JsonFalse;
    item->valueInt = value ? 1 : 0;
  }
  return item;
}

JsonItem* JsonCreateInt(int64_t value) {
  JsonItem* item = NewItem();
  if (item) {
    item->type = JsonInt;
    // Marks the bits as signed whatever the value; the printer and the getters look at the top bit
    // as well.
    item->sign = -1;
    item->valueInt = static_cast<uint64_t>(value);
    item->valueDouble = static_cast<double>(value);
  }
  return item;
}

JsonItem* JsonCreateUInt(uint64_t value) {
  JsonItem* item = NewItem();
  if (item) {
    item->type = JsonInt;
    // Keeps values above INT64_MAX from being taken for negative ones.
    item->sign = 1;
    item->valueInt = value;
    item->valueDouble = static_cast<double>(value);
  }
  return item;
}

JsonItem* JsonCreateDouble(double value) {
  JsonItem* item = NewItem();
  if (item) {
    item->type = JsonDouble;
    item->sign = value < 0 ? -1 : 1;
    item->valueDouble = value;
    // The bound lies just below 2^64, because converting a larger double to uint64_t is undefined.
    // A NaN fails the comparison too and gives 0.
    item->valueInt = static_cast<uint64_t>(std::fabs(value) < 1.8e19 ? std::fabs(value) : 0);
  }
  return item;
}

// Copies the text, so the caller keeps its own; null text or a failed copy gives null.
JsonItem* JsonCreateString(const char* text) {
  if (!text) return nullptr;
  JsonItem* item = NewItem();
  if (!item) return nullptr;
  item->type = JsonString;
  item->valueString = CopyText(text, std::strlen(text));
  if (!item->valueString) {
    delete item;
    return nullptr;
  }
  return item;
}

JsonItem* JsonCreateArray() {
  JsonItem* item = NewItem();
  if (item) item->type = JsonArray;
  return item;
}

JsonItem* JsonCreateObject() {
  JsonItem* item = NewItem();
  if (item) item->type = JsonObject;
  return item;
}

// Takes over |item| in either case: when the array is missing the item is deleted, so the caller
// must not use it after a false return.
bool JsonAddItemToArray(JsonItem* array, JsonItem* item) {
  if (!array || !item) {
    JsonDelete(item);
    return false;
  }
  // Each append walks the whole list, so building a long array this way takes quadratic time.
  JsonItem* last = array->child;
  while (last && last->next) last = last->next;
  AppendChild(array, last, item);
  return true;
}

// The key is copied and |item| is taken over, also on failure. Existing members are not checked,
// so a repeated key adds a second member that JsonGetObjectItem will not reach.
bool JsonAddItemToObject(JsonItem* object, const char* key, JsonItem* item) {
  if (!object || !item || !key) {
    JsonDelete(item);
    return false;
  }
  char* copy = CopyText(key, std::strlen(key));
  if (!copy) {
    JsonDelete(item);
    return false;
  }
  // The item may already carry a key, which the copy replaces.
  std::free(item->key);
  item->key = copy;
  return JsonAddItemToArray(object, item);
}

bool JsonPrintTo(const JsonItem* item, bool formatted, std::string* out) {
  out->clear();
  if (!item) return false;
  Printer printer(out);
  bool ok = false;
  try {
    ok = printer.PrintValue(item, 0, formatted);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // A failure can leave half a text behind; the caller sees either all of it or none.
  if (!ok) out->clear();
  return ok;
}

// Returns a new NUL-terminated text to release with JsonFree, or null on failure. |depth| sets the
// starting indentation of formatted objects.
char* JsonPrintValue(const JsonItem* item, int depth, int formatted) {
  if (!item) return nullptr;
  // Printing into a buffer kept per thread spares the repeated growth of a
  // fresh string, which is costly for large texts; only the result is new.
  thread_local std::string scratch;
  constexpr size_t kKeptCapacity = 4 * 1024 * 1024;
  scratch.clear();
  Printer printer(&scratch);
  char* result = nullptr;
  try {
    if (printer.PrintValue(item, depth, formatted != 0)) result = CopyText(scratch.data(), scratch.size());
  } catch (const std::bad_alloc&) {
    result = nullptr;
  }
  // clear() keeps the memory, so after a very large text the swap with an empty string hands it
  // back instead of holding it for the thread's lifetime.
  if (scratch.capacity() > kKeptCapacity) std::string().swap(scratch);
  return result;
}

// Pairs with the malloc in CopyText, so callers need not use the same C runtime's free themselves.
void JsonFree(void* text) { std::free(text); }

/*
 * Formats, converts, splits and rewrites narrow and wide strings, and finds the directory of the
 * running module. The formatting and replacing functions are thin overloads over one template
 * each, so both character types behave alike. Code page conversions ask Windows for the length
 * first and convert in a second call, while DecodeUtf8 decodes by hand in order to reject
 * malformed input. Failures generally show as an empty string rather than an exception.
 */
#include "base/string_util.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace nbase {

namespace {

// Results must stay below this many characters (the terminator included).
constexpr int kMaxFormattedChars = 1 << 25;
// Results of up to 1023 characters are formatted on the stack; longer ones take the count and
// second print in FormatStringV.
constexpr int kStackBufferChars = 1024;

// The Microsoft runtime's formatters return -1 both for an invalid format
// and for a result that does not fit; the count query tells them apart, so
// an invalid format fails at once instead of growing the buffer to 2^25.
template <typename Char>
struct Formatter;

template <>
struct Formatter<wchar_t> {
  static int Print(wchar_t* buffer, size_t count, const wchar_t* format, va_list args) {
    return _vsnwprintf(buffer, count, format, args);
  }
  static int Count(const wchar_t* format, va_list args) { return _vscwprintf(format, args); }
};

template <>
struct Formatter<char> {
  static int Print(char* buffer, size_t count, const char* format, va_list args) {
    return _vsnprintf(buffer, count, format, args);
  }
  static int Count(const char* format, va_list args) { return _vscprintf(format, args); }
};

template <typename Char>
std::basic_string<Char> FormatStringV(const Char* format, va_list args) {
  using String = std::basic_string<Char>;
  if (!format) return String();
  Char stackBuffer[kStackBufferChars];
  va_list copy;
  // Each formatting pass consumes its va_list, so all three passes work on a fresh copy and leave
  // args untouched.
  va_copy(copy, args);
  int written = Formatter<Char>::Print(stackBuffer, kStackBufferChars, format, copy);
  va_end(copy);
  // A result that fills the buffer exactly has no terminator: it does not fit.
  if (written >= 0 && written < kStackBufferChars) return String(stackBuffer, written);

  va_copy(copy, args);
  int needed = Formatter<Char>::Count(format, copy);
  va_end(copy);
  // The count leaves out the terminator. A result of exactly 1024 characters fails the stack test
  // above, gives needed = 1024 here and is then printed into a buffer of 1025.
  if (needed < 0 || needed >= kMaxFormattedChars) return String();

  String result(static_cast<size_t>(needed) + 1, Char());
  va_copy(copy, args);
  written = Formatter<Char>::Print(&result[0], result.size(), format, copy);
  va_end(copy);
  if (written != needed) return String();
  result.resize(static_cast<size_t>(needed));
  return result;
}

// Replaces matches from left to right without overlap and returns their number. Inserted text is
// not searched again, so a replacement that contains the search string cannot loop. An empty
// search string changes nothing.
template <typename String>
int ReplaceAllT(const String& find, const String& replacement, String& text) {
  if (find.empty()) return 0;
  const size_t findLength = find.size();
  const size_t replaceLength = replacement.size();
  int count = 0;
  if (replaceLength <= findLength) {
    // Compact in place and shrink once at the end.
    size_t read = 0;
    size_t write = 0;
    // The write position never passes read, so the search from read on still sees original
    // characters. With "ab" to "x" in "abcab", the hits at 0 and 3 leave "xcx" in front and write
    // = 3, the final size.
    for (size_t hit = text.find(find); hit != String::npos; hit = text.find(find, read)) {
      while (read < hit) text[write++] = text[read++];
      for (size_t i = 0; i < replaceLength; ++i) text[write++] = replacement[i];
      read = hit + findLength;
      ++count;
    }
    if (count == 0) return 0;
    while (read < text.size()) text[write++] = text[read++];
    text.resize(write);
    return count;
  }
  // Longer replacement: count first, grow once, then fill from the back.
  std::vector<size_t> hits;
  for (size_t hit = text.find(find); hit != String::npos; hit = text.find(find, hit + findLength)) {
    hits.push_back(hit);
  }
  if (hits.empty()) return 0;
  const size_t oldSize = text.size();
  text.resize(oldSize + hits.size() * (replaceLength - findLength));
  size_t read = oldSize;
  size_t write = text.size();
  // Working backwards keeps unread text from being overwritten. With "a" to "bc" in "xaya", the
  // hits are 1 and 3 and the size grows from 4 to 6; the last hit fills 4 and 5, "y" moves to 3,
  // and the first hit fills 1 and 2, giving "xbcybc". The text before the first hit is already in
  // place.
  for (size_t k = hits.size(); k-- > 0;) {
    size_t end = hits[k] + findLength;
    while (read > end) text[--write] = text[--read];
    write -= replaceLength;
    for (size_t i = 0; i < replaceLength; ++i) text[write + i] = replacement[i];
    read = hits[k];
  }
  return static_cast<int>(hits.size());
}

}  // namespace

std::wstring FormatString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = FormatStringV(format, args);
  va_end(args);
  return result;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string result = FormatStringV(format, args);
  va_end(args);
  return result;
}

bool Utf8ToWide(const char* utf8, std::wstring& output) {
  output.clear();
  if (!utf8 || !*utf8) return true;
  // A length of -1 makes the call read up to the terminator and count it in the result, which is
  // why one character is cut off at the end.
  int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 0) return false;
  output.resize(static_cast<size_t>(length));
  if (::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &output[0], length) <= 0) {
    output.clear();
    return false;
  }
  output.resize(static_cast<size_t>(length) - 1);  // without the terminator
  return true;
}

// Reads utf8 as a terminated string, so the conversion ends at the first embedded NUL; a failure
// yields an empty string.
std::wstring Utf8ToWide(const std::string& utf8) {
  std::wstring output;
  Utf8ToWide(utf8.c_str(), output);
  return output;
}

bool MultiByteToWide(const std::string& text, std::wstring& output, unsigned int codePage) {
  output.clear();
  if (text.empty()) return true;
  // The explicit size keeps embedded NULs and adds no terminator to the count, so nothing has to
  // be trimmed afterwards.
  int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
  if (length <= 0) return true;
  output.resize(static_cast<size_t>(length));
  if (::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &output[0],
                            length) <= 0) {
    output.clear();
  }
  return true;
}

std::wstring MultiByteToWide(const std::string& text, unsigned int codePage) {
  std::wstring output;
  MultiByteToWide(text, output, codePage);
  return output;
}

bool WideToUtf8(const std::wstring& text, std::string& output) {
  output = WideToMultiByte(text, CP_UTF8);
  return true;
}

std::string WideToUtf8(const std::wstring& text) { return WideToMultiByte(text, CP_UTF8); }

std::string WideToMultiByte(const std::wstring& text, unsigned int codePage) {
  std::string output;
  if (text.empty()) return output;
  // The last two arguments must stay null for CP_UTF8: Windows rejects a default character with
  // that code page.
  int length = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
  if (length <= 0) return output;
  output.resize(static_cast<size_t>(length));
  if (::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &output[0],
                            length, nullptr, nullptr) <= 0) {
    output.clear();
  }
  return output;
}

// Strict decoder: one malformed sequence anywhere makes the whole result empty, with no
// replacement characters. Embedded NULs are decoded like other characters.
std::wstring DecodeUtf8(const char* bytes, size_t length) {
  // Sums of the marker bits that the decoding loop below shifts in along with the payload, indexed
  // by the number of trailing bytes. For C3 A9 the loop gives 0x3169, and minus 0x3080 that is
  // 0xE9.
  static const uint32_t kOffsets[4] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u};
  std::wstring result;
  if (!bytes) return result;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  // Enough for the worst case: a sequence never yields more UTF-16 units than it has bytes.
  result.reserve(length);
  size_t i = 0;
  while (i < length) {
    const unsigned char lead = in[i];
    int trailing;
    if (lead < 0x80) {
      trailing = 0;
    } else if (lead < 0xC0) {
      return std::wstring();  // stray continuation byte
    } else if (lead < 0xE0) {
      trailing = 1;
    } else if (lead < 0xF0) {
      trailing = 2;
    } else if (lead < 0xF8) {
      trailing = 3;
    } else {
      return std::wstring();  // 5- and 6-byte forms and 0xFE/0xFF
    }
    if (i + trailing >= length) return std::wstring();  // cut short
    // Lead bytes 0xC0, 0xC1 and above 0xF4 only start overlong or too-large
    // sequences.
    if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return std::wstring();
    for (int k = 1; k <= trailing; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return std::wstring();
    }
    if (trailing > 0) {
      const unsigned char second = in[i + 1];
      // The second byte exposes what the lead byte alone cannot: overlong forms after E0 and F0,
      // surrogates D800 to DFFF after ED, and values above 10FFFF after F4.
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
          (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return std::wstring();
      }
    }
    uint32_t codePoint = 0;
    for (int k = 0; k <= trailing; ++k) codePoint = (codePoint << 6) + in[i + k];
    codePoint -= kOffsets[trailing];
    i += static_cast<size_t>(trailing) + 1;
    if (codePoint <= 0xFFFF) {
      result.push_back(static_cast<wchar_t>(codePoint));
    } else {
      // Split into a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D and DE00.
      codePoint -= 0x10000;
      result.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
      result.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
    }
  }
  return result;
}

std::wstring DecodeUtf8(const std::string& bytes) { return DecodeUtf8(bytes.data(), bytes.size()); }

// The capacity includes the terminator, so text of capacity - 1 characters still fits unchanged.
// "abc defg" in a field of 6 keeps 4 characters, loses the trailing space and becomes "abc" plus
// the ellipsis.
std::wstring FitToField(const std::wstring& text, size_t capacity) {
  if (capacity < 2) return std::wstring();
  if (text.size() < capacity) return text;
  size_t keep = capacity - 2;  // room for the ellipsis and the terminator
  // Cutting after a high surrogate would leave half a character, so that half goes too.
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
  while (keep > 0 && text[keep - 1] == L' ') --keep;
  return text.substr(0, keep) + L"\u2026";
}

std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiters) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(delimiters, start);
    if (end == std::wstring::npos) end = text.size();
    // Empty pieces are dropped: ",a,;b" split at ",;" gives "a" and "b". Each character of
    // delimiters separates on its own.
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

int ReplaceAll(const std::wstring& find, const std::wstring& replacement, std::wstring& text) {
  return ReplaceAllT(find, replacement, text);
}

int ReplaceAll(const std::string& find, const std::string& replacement, std::string& text) {
  return ReplaceAllT(find, replacement, text);
}

std::wstring NormalizeFilePath(const std::wstring& path) {
  std::wstring result = path;
  // Slashes are converted first so that mixed pairs collapse as well: "a/\b" becomes "a\b".
  for (wchar_t& c : result) {
    if (c == L'/') c = L'\\';
  }
  ReplaceAll(L"\\\\", L"\\", result);
  return result;
}

std::wstring GetCurrentModuleDirectory() {
  MEMORY_BASIC_INFORMATION info = {};
  // The allocation base of this function's own address is the handle of the module containing it,
  // which in a DLL is the DLL and not the executable.
  if (!::VirtualQuery(reinterpret_cast<const void*>(&GetCurrentModuleDirectory), &info,
                      sizeof(info))) {
    return std::wstring();
  }
  auto module = static_cast<HMODULE>(info.AllocationBase);
  wchar_t path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(module, path, MAX_PATH);
  if (length == 0) return std::wstring();
  std::wstring file(path, length < MAX_PATH ? length : MAX_PATH);
  // The file name is not empty here, so size() - 1 cannot wrap, and stopping at 1 keeps the
  // unsigned index from passing zero. The separator stays in the result: "C:\app\x.dll" gives
  // "C:\app\".
  for (size_t i = file.size() - 1; i >= 1; --i) {
    if (file[i] == L'\\' || file[i] == L'/') return file.substr(0, i + 1);
  }
  return std::wstring();
}

}  // namespace nbase

// Text and path helpers. Text is UTF-16 wide strings unless a name says
// otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nbase {

// printf-style formatting (Microsoft runtime semantics: "%s" is wide in a
// wide format). Empty on an invalid format or a result of 2^25 characters
// or more.
std::wstring FormatString(const wchar_t* format, ...);
std::string FormatString(const char* format, ...) __attribute__((format(ms_printf, 1, 2)));

// UTF-8 (terminated) to UTF-16. False, with an empty output, only when the
// converter fails; an empty or null input gives an empty output and true.
bool Utf8ToWide(const char* utf8, std::wstring& output);
std::wstring Utf8ToWide(const std::string& utf8);

// Exactly the bytes of text (embedded zeros included) in codePage to UTF-16.
// Always true; a failed conversion gives an empty output.
bool MultiByteToWide(const std::string& text, std::wstring& output, unsigned int codePage);
std::wstring MultiByteToWide(const std::string& text, unsigned int codePage);

// Exactly the characters of text to UTF-8. Always true.
bool WideToUtf8(const std::wstring& text, std::string& output);
std::string WideToUtf8(const std::wstring& text);
// UTF-16 to a code page (CP_ACP for the system's ANSI page); empty on failure.
std::string WideToMultiByte(const std::wstring& text, unsigned int codePage);

// Strict UTF-8 decoding: the whole result is empty when any sequence is
// illegal (overlong, surrogate, above U+10FFFF, 5/6-byte) or cut short.
std::wstring DecodeUtf8(const char* bytes, size_t length);
std::wstring DecodeUtf8(const std::string& bytes);

// The text as a field of |capacity| units (terminator included) holds it:
// whole when it fits, else cut and ended with "…" so that it shows it
// was cut; a surrogate pair is never split. Empty for a capacity below 2.
std::wstring FitToField(const std::wstring& text, size_t capacity);

// Pieces between any characters of delimiters, in order, empty ones dropped.
std::vector<std::wstring> SplitString(const std::wstring& text, const std::wstring& delimiters);

// Replaces every occurrence of find in text, left to right, without overlap
// and without rescanning inserted text; returns the count. An empty find
// changes nothing.
int ReplaceAll(const std::wstring& find, const std::wstring& replacement, std::wstring& text);
int ReplaceAll(const std::string& find, const std::string& replacement, std::string& text);

// Every "/" becomes "\", then every "\\" becomes "\" in one pass: the key
// form of paths in the image cache and the resource zip.
std::wstring NormalizeFilePath(const std::wstring& path);

// Directory of the module that holds this code, ending with its separator;
// "" on failure.
std::wstring GetCurrentModuleDirectory();

}  // namespace nbase

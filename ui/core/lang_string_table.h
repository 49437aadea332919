// The language strings of the current language: string id -> text, filled
// once at start-up from the language file "gdstrings.ini" and only read
// afterwards (from any thread, without a lock).
//
// File format: UTF-8 lines "ID = text". Blanks and control characters up to
// 0x1D are trimmed from both ends of lines, ids and texts; a line gives an
// entry only when it splits at "=" into exactly two non-empty pieces
// (consecutive "=" count as one); ids containing ";" are comments; a later
// entry replaces an earlier one; the escapes \r and \n in texts are kept as
// written and replaced when a text is fetched. A byte-order mark is not
// skipped: it stays in front of the first line.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

typedef void* HANDLE;
typedef HANDLE HGLOBAL;

namespace ui {

class LangStringTable {
 public:
  static LangStringTable& Instance();

  // Empties the table and reads the file; false (table empty) when the file
  // cannot be opened. Physical lines longer than 4095 bytes are read in
  // pieces of at most 4095 bytes.
  bool LoadFromFile(const std::wstring& path);
  // Adds the lines of a movable global memory block (the file's bytes) to
  // the table; the caller frees the block. Always true.
  bool LoadFromMemory(HGLOBAL block);
  // Adds the lines of the file's bytes; a NUL byte ends a line like LF.
  void LoadFromBytes(const char* data, size_t size);

  // The text of |id| with "\r" and "\n" replaced by CR and LF; "" for an
  // empty id (silently) or an unknown one (logged).
  std::wstring GetString(const std::wstring& id) const;

  // Replaces, in every text, each character |from| of |pairs| by its |to|
  // (the language's own forms of common punctuation). Start-up only.
  void ReplaceCharacters(const std::vector<std::pair<wchar_t, wchar_t>>& pairs);

  void Clear() { mTable.clear(); }
  size_t Size() const { return mTable.size(); }
  // The stored text, escapes unreplaced; false when the id is unknown.
  bool GetRaw(const std::wstring& id, std::wstring* text) const;

 private:
  void AddLine(const std::string& utf8);
  void ParseLines();

  std::map<std::wstring, std::wstring> mTable;
  std::vector<std::wstring> mPending;  // trimmed lines awaiting parsing
};

}  // namespace ui

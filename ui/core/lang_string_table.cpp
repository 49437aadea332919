#include "ui/core/lang_string_table.h"

#include <windows.h>

#include "base/log.h"
#include "base/string_util.h"

namespace ui {

namespace {

bool IsTrimmed(wchar_t c) { return c == L' ' || c <= 0x1D; }

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

LangStringTable& LangStringTable::Instance() {
  static LangStringTable table;
  return table;
}

void LangStringTable::AddLine(const std::string& utf8) {
  std::wstring line = Trim(nbase::MultiByteToWide(utf8, CP_UTF8));
  if (!line.empty()) mPending.push_back(std::move(line));
}

void LangStringTable::ParseLines() {
  for (const std::wstring& line : mPending) {
    std::vector<std::wstring> pieces = nbase::SplitString(line, L"=");
    if (pieces.size() != 2) continue;
    std::wstring id = Trim(pieces[0]);
    std::wstring text = Trim(pieces[1]);
    if (id.find(L';') != std::wstring::npos) continue;
    // A piece made only of blanks trims to nothing: no entry.
    if (id.empty() || text.empty()) continue;
    mTable[id] = text;
  }
  mPending.clear();
}

void LangStringTable::LoadFromBytes(const char* data, size_t size) {
  std::string line;
  for (size_t i = 0; i <= size; ++i) {
    // The data ends as if followed by one more LF.
    char c = i < size ? data[i] : '\n';
    if (c == '\n' || c == '\0') {
      AddLine(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  ParseLines();
}

void LangStringTable::ReplaceCharacters(const std::vector<std::pair<wchar_t, wchar_t>>& pairs) {
  for (auto& entry : mTable) {
    for (wchar_t& c : entry.second) {
      for (const auto& pair : pairs) {
        if (c == pair.first) {
          c = pair.second;
          break;
        }
      }
    }
  }
}

bool LangStringTable::GetRaw(const std::wstring& id, std::wstring* text) const {
  auto it = mTable.find(id);
  if (it == mTable.end()) return false;
  *text = it->second;
  return true;
}

std::wstring LangStringTable::GetString(const std::wstring& id) const {
  if (id.empty()) return L"";
  auto it = mTable.find(id);
  if (it == mTable.end()) {
    LogPrintfW(L"不能找到字符串id:%s\n", id.c_str());
    return L"";
  }
  std::wstring text = it->second;
  if (!text.empty()) {
    nbase::ReplaceAll(L"\\r", L"\r", text);
    nbase::ReplaceAll(L"\\n", L"\n", text);
  }
  return text;
}

}  // namespace ui

#include "engine/media/mirror_title.h"

#include <windows.h>

#include <mutex>

namespace {

struct BuiltInTitle {
  int id;
  const wchar_t* text;
};

// The string table's entries, for a program built without them.
constexpr BuiltInTitle kBuiltInTitles[] = {
    {kStrMirrorTitleChinese, L"\u53CD\u5411\u4F20\u5C4F"},
    {kStrMirrorTitleEnglish, L"TV-Mirror"},
    {kStrMirrorTitleHungarian, L"TV t\u00FCkr\u00F6z\u00E9s"},
    {kStrMirrorTitleJapanese, L"TV\u30DF\u30E9\u30FC"},
    {kStrMirrorTitleKorean, L"\uBC18\uC804 \uD654\uBA74"},
};

std::mutex g_hooksLock;
MirrorTitleHooks g_hooks;

MirrorTitleHooks Hooks() {
  std::lock_guard<std::mutex> hold(g_hooksLock);
  return g_hooks;
}

std::wstring FromStringTable(int id) {
  wchar_t buffer[kMirrorTitleMaxChars + 1] = {};
  const int n = LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), buffer,
                            static_cast<int>(kMirrorTitleMaxChars + 1));
  return n > 0 ? std::wstring(buffer, static_cast<size_t>(n)) : std::wstring();
}

}  // namespace

void SetMirrorTitleHooks(const MirrorTitleHooks& hooks) {
  std::lock_guard<std::mutex> hold(g_hooksLock);
  g_hooks = hooks;
}

int MirrorTitleStringId(int languageId) {
  switch (languageId) {
    case 2052:
      return kStrMirrorTitleChinese;
    case 1038:
      return kStrMirrorTitleHungarian;
    case 1041:
      return kStrMirrorTitleJapanese;
    case 1042:
      return kStrMirrorTitleKorean;
    default:
      return kStrMirrorTitleEnglish;
  }
}

int MirrorUiLanguageId() {
  const MirrorTitleHooks hooks = Hooks();
  if (hooks.uiLanguageId) return hooks.uiLanguageId();
  return static_cast<int>(GetUserDefaultUILanguage());
}

std::wstring MirrorTitleText(int languageId) {
  const int id = MirrorTitleStringId(languageId);
  std::wstring text;
  const MirrorTitleHooks hooks = Hooks();
  if (!hooks.findLangText || !hooks.findLangText(id, &text) || text.empty()) {
    text = FromStringTable(id);
  }
  if (text.empty()) {
    for (const BuiltInTitle& entry : kBuiltInTitles) {
      if (entry.id == id) text = entry.text;
    }
  }
  if (text.size() > kMirrorTitleMaxChars) {
    size_t cut = kMirrorTitleMaxChars;
    // Keep a surrogate pair whole.
    if (IS_HIGH_SURROGATE(text[cut - 1])) --cut;
    text.resize(cut);
  }
  return text;
}

std::string MirrorTitleUtf8(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    size_t units = 1;
    if (IS_HIGH_SURROGATE(unit) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
      units = 2;
    }
    char bytes[8];
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data() + i, static_cast<int>(units), bytes,
                                      sizeof(bytes), nullptr, nullptr);
    if (n <= 0) break;
    if (out.size() + static_cast<size_t>(n) > kMirrorTitleMaxBytes) break;
    out.append(bytes, static_cast<size_t>(n));
    i += units - 1;
  }
  return out;
}

#ifndef ENGINE_MEDIA_MIRROR_TITLE_H_
#define ENGINE_MEDIA_MIRROR_TITLE_H_

#include <functional>
#include <string>

// The reverse window's title in the user's language. The texts are entries
// of the program's string table; the loaded language texts of the shell take
// precedence when the shell provides them.

// String-table ids of the title, by language.
constexpr int kStrMirrorTitleChinese = 137;
constexpr int kStrMirrorTitleEnglish = 181;
constexpr int kStrMirrorTitleHungarian = 182;
constexpr int kStrMirrorTitleJapanese = 183;
constexpr int kStrMirrorTitleKorean = 184;

// The title holds at most this many characters, and this many UTF-8 bytes.
constexpr size_t kMirrorTitleMaxChars = 32;
constexpr size_t kMirrorTitleMaxBytes = 63;

// What the shell offers; each may be left empty.
struct MirrorTitleHooks {
  // The user-interface language id (2052, 1038, 1041, 1042, ...); default:
  // the system's user UI language.
  std::function<int()> uiLanguageId;
  // Text of an id in the current language text, else in the fallback
  // language text when that is another one; false when neither has it.
  std::function<bool(int id, std::wstring* text)> findLangText;
};
void SetMirrorTitleHooks(const MirrorTitleHooks& hooks);

// 2052 -> 137, 1038 -> 182, 1041 -> 183, 1042 -> 184, anything else -> 181.
int MirrorTitleStringId(int languageId);
// The language texts, then the program's string table, then the texts the
// program ships with; cut to kMirrorTitleMaxChars.
std::wstring MirrorTitleText(int languageId);
// The language id the hooks give (or the system's).
int MirrorUiLanguageId();
// UTF-8 of at most kMirrorTitleMaxBytes bytes, never cutting a character.
std::string MirrorTitleUtf8(const std::wstring& text);

#endif  // ENGINE_MEDIA_MIRROR_TITLE_H_

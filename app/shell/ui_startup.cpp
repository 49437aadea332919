#include "app/shell/ui_startup.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "app/shell/app_entry.h"
#include "app/shell/app_globals.h"
#include "app/shell/font_override.h"
#include "app/shell/main_thread.h"
#include "base/app_config.h"
#include "base/log.h"
#include "ui/controls/control_classes.h"
#include "ui/core/global_resources.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/resource_zip.h"
#include "ui/core/zip_reader.h"
#include "base/startup_trace.h"

namespace {

void LoadEmbeddedFont() {
  const std::wstring path = AppConfig.resourceFolder + AppConfig.fontFile;
  g_embeddedFontLoaded = 1;
  // Text is drawn with GDI+, which does not see fonts GDI registered from
  // memory: from now on its fonts come from the memory fonts by face name
  // (falling back to GDI's when the face is not among them).
  g_privateFontMode = 1;
  // The archive stores the font uncompressed: read where it stands (its
  // megabytes neither inflated nor copied), and registered while the main
  // window is built; the first font lookup waits for it.
  const void* inPlace = nullptr;
  uint32_t size = 0;
  if (ui::FindStoredZipData(path, &inPlace, &size)) {
    ui::GlobalResources::AddFontFromMemoryInBackground(
        inPlace, size, [](int) { MarkStartupPhase(kPhaseFontLoaded); });
    return;
  }
  HGLOBAL block = ui::GlobalResources::ReadZipData(path);
  if (!block) return;  // the renderer then finds no embedded face
  if (const void* bytes = GlobalLock(block)) {
    ui::GlobalResources::AddFontFromMemory(bytes, GlobalSize(block));
    GlobalUnlock(block);
  }
  GlobalFree(block);
  MarkStartupPhase(kPhaseFontLoaded);
}

// Chinese and Japanese set their quotation marks full-width, beside the
// ideographs. The skin font holds its CJK face's own quotes at these private
// code points; the usual code points carry the Latin ones, which names from
// the room keep (an apostrophe in "Anna's iPhone").
const std::vector<std::pair<wchar_t, wchar_t>> kFullWidthQuotes = {
    {L'\u2018', L'\uE018'}, {L'\u2019', L'\uE019'}, {L'\u201C', L'\uE01C'}, {L'\u201D', L'\uE01D'}};

bool SetsQuotesFullWidth(int32_t languageId) {
  const int32_t primary = languageId & 0x3FF;
  return primary == LANG_CHINESE || primary == LANG_JAPANESE;
}

}  // namespace

void ConfigureApplication(int32_t languageId) {
  g_uiLanguage = languageId;
  AppConfig.mirrorPanelEnabled = 1;
  AppConfig.softV1Ui = 1;
  AppConfig.resourceFolder = L"resources_softV1\\";
  AppConfig.updateUrl = kUpdateCheckUrl;
  AppConfig.languageFolder = LanguageFolderFor(languageId);
  AppConfig.fontFile = L"fonts\\SourceHanSansCN-Regular.ttf";
  SelectFontTables(languageId);
}

void StartUserInterface(HMODULE skinModule) {
  // Layout elements of the control set are skipped, with their subtrees,
  // while their classes are unknown: they come first.
  ui::RegisterControlClasses();
  if (!OpenSkinArchive(skinModule)) LogPrintf("skin archive not found, reading the skin from files\n");
  ui::GlobalResources::Startup(AppConfig.resourceFolder, nullptr, AppConfig.themeFolder,
                               AppConfig.languageFolder);
  if (SetsQuotesFullWidth(g_uiLanguage)) ui::LangStringTable::Instance().ReplaceCharacters(kFullWidthQuotes);
  MarkStartupPhase(kPhaseSkinLoaded);
  LoadEmbeddedFont();
}

void StopUserInterface() {
  ui::GlobalResources::RemoveAllMemoryFonts();
  CloseSkinArchive();
  ui::GlobalResources::Shutdown();
}

bool OpenSkinArchive(HMODULE module) {
  CloseSkinArchive();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(kThemeResourceId), kThemeResourceType);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  DWORD size = SizeofResource(module, info);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return false;
  // Resource memory lives as long as the module: the archive reads it in place.
  g_resourceZip = ZipOpen(bytes, size, kZipSourceMemory, "");
  return g_resourceZip != nullptr;
}

void CloseSkinArchive() {
  if (g_resourceZip) {
    ZipClose(g_resourceZip);
    g_resourceZip = nullptr;
  }
}

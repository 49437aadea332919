// What the UI library shares across windows: the render factory, the skin's
// resource path, colours, style classes, fonts (also fonts loaded from
// memory), the image cache and the cache of parsed layouts.
//
// Start-up runs once on the UI thread before the first window. Everything is
// touched on the UI thread only, except the image cache, which a worker
// thread may also use (CacheImage, UncacheImage, GetCachedImage) and whose
// entries may be released on any thread: it is guarded by a lock.
// Lookups never throw or show anything: a missing colour, font or image
// gives 0, null or an empty reference and at most a log line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {
class GpFontFamily;
}

// 1 once the program has registered its skin font from memory: GDI+ fonts are
// then made from the memory fonts whose family matches the font's face (text
// falls back to the GDI font when none does). 0 at start; never reset.
extern int g_privateFontMode;

namespace ui {

class Box;
class Control;
class IRenderFactory;
class ImageInfo;

using CreateControlCallback = std::function<Control*(const std::wstring& elementName)>;

struct FontInfo {
  FontInfo() = default;
  FontInfo(const FontInfo&) = delete;
  FontInfo& operator=(const FontInfo&) = delete;
  ~FontInfo();

  HFONT hFont = nullptr;  // owned
  std::wstring faceName;  // after the "system" substitution
  int size = 0;           // pixel height after DPI scaling
  bool bold = false;
  bool underline = false;
  bool italic = false;
  TEXTMETRICW tm = {};  // zero until the first text measurement fills it
};

// A font file registered from memory with GDI and a GDI+ private collection.
struct MemoryFont {
  HANDLE handle = nullptr;                     // AddFontMemResourceEx
  Gdiplus::GpFontFamily* family = nullptr;     // cloned from the collection, owned
  std::wstring familyName;                     // in language 1033
};

// Results of AddFontFromMemory.
enum MemoryFontResult : int {
  kMemoryFontOk = 0,
  kMemoryFontGdiFailed = 2,         // AddFontMemResourceEx refused it
  kMemoryFontCollectionFailed = 3,  // GDI+ did not take it
  kMemoryFontNoFamily = 4,          // GDI+ found no family in it
};

class GlobalResources {
 public:
  // Brings the library up: render factory, resource path
  // (resourceFolder + themeFolder), DPI awareness and scale, global.xml, the
  // language file (resourceFolder + languageFolder + "\gdstrings.ini"),
  // GDI+ and the common controls. Reports nothing.
  static void Startup(const std::wstring& resourceFolder, const CreateControlCallback& callback,
                      const std::wstring& themeFolder, const std::wstring& languageFolder);
  // The library's half of shutdown: memory fonts, render factory, fonts,
  // GDI+. A program that closes the skin archive after the memory fonts
  // calls RemoveAllMemoryFonts, closes it, then Shutdown.
  static void Shutdown();

  // GDI+ alone, for programs and tests that do not run Startup.
  static bool StartupGdiplus();
  static void ShutdownGdiplus();

  // Render factory -------------------------------------------------------
  static IRenderFactory* GetRenderFactory();
  static void SetRenderFactory(std::unique_ptr<IRenderFactory> factory);

  // Paths and callbacks --------------------------------------------------
  static const std::wstring& GetResourcePath();
  // Appends "\" unless the path is empty or already ends in "\" or "/".
  static void SetResourcePath(const std::wstring& path);
  static const CreateControlCallback& GetCreateControlCallback();
  static void SetCreateControlCallback(const CreateControlCallback& callback);

  // Reads "global.xml" below the resource path (archive or disk) through the
  // layout builder and applies its Global root: colours, classes and fonts.
  static void LoadGlobalXml();

  // Skin archive items (the same as resource_zip.h's functions) ----------
  static std::wstring NormalizeZipPath(const std::wstring& path);
  // The whole item of the open skin archive; the caller frees it (GlobalFree).
  static HGLOBAL ReadZipData(const std::wstring& path);

  // Colours --------------------------------------------------------------
  // 0 for a missing name, which is then entered with 0 (and logged).
  static uint32_t GetColorByName(const std::wstring& name);
  static void AddColor(const std::wstring& name, uint32_t argb);  // later wins
  static const std::wstring& GetDefaultTextColor();
  static void SetDefaultTextColor(const std::wstring& name);
  static const std::wstring& GetDefaultDisabledColor();
  static void SetDefaultDisabledColor(const std::wstring& name);

  // Classes --------------------------------------------------------------
  static void AddClass(const std::wstring& name, const std::wstring& attributeList);  // later wins
  static std::wstring GetClassAttributes(const std::wstring& name);  // "" when absent

  // Fonts ----------------------------------------------------------------
  // Creates and keeps a font; the first font of an id stays. An empty id
  // gets a running number. Null when the font cannot be made.
  static HFONT AddFont(const std::wstring& id, const std::wstring& faceName, int size, bool bold,
                       bool underline, bool italic, bool isDefault);
  // The font of id (empty: the default font); null, logged, when absent.
  static FontInfo* GetFontInfo(const std::wstring& id);
  static const std::wstring& GetDefaultFontId();
  static void RemoveAllFonts();
  // 0 on success, else a MemoryFontResult; nothing is kept on failure.
  static int AddFontFromMemory(const void* data, size_t size);
  // AddFontFromMemory on a thread of its own, then done(result) there: the
  // window can be built meanwhile. Every font lookup below (and
  // GetFontInfo) waits for it first. data must stay until done.
  static void AddFontFromMemoryInBackground(const void* data, size_t size,
                                            std::function<void(int)> done);
  // Returns once a background font load has ended.
  static void WaitForMemoryFonts();
  static const std::vector<MemoryFont>& GetMemoryFonts();
  static void RemoveAllMemoryFonts();

  // Images ---------------------------------------------------------------
  // The decoded picture at path, from the cache or freshly decoded (archive
  // first, then disk); empty when it cannot be loaded.
  static std::shared_ptr<ImageInfo> GetImage(const std::wstring& path);
  // The cached picture only (plain path form); empty when absent or gone.
  static std::shared_ptr<ImageInfo> GetCachedImage(const std::wstring& path);
  // Enters a picture made elsewhere under its own path. Any thread.
  static std::shared_ptr<ImageInfo> CacheImage(const std::shared_ptr<ImageInfo>& image);
  static void UncacheImage(const std::wstring& path);  // any thread
  // Deleter of the pictures GetImage makes: removes the (expired) entry, then
  // deletes. Any thread.
  static void ImageInfoDeleter(ImageInfo* image);

  // Layouts (built by the layout builder, each file parsed once) ---------
  // Detached tree of a layout file; null on failure.
  static Control* CreateBoxFromXml(const std::wstring& path,
                                   const CreateControlCallback& callback = nullptr);
  // Fills an existing box from a layout file.
  static void FillBoxFromXml(Box* box, const std::wstring& path,
                             const CreateControlCallback& callback = nullptr);

  // True on Windows 6.minor or any later version.
  static bool IsWindows6OrLater(int minor);

 private:
  // AddFontFromMemory without waiting: the background load's own body.
  static int AddMemoryFont(const void* data, size_t size);
};

}  // namespace ui

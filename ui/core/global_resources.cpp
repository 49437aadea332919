/*
 * Keeps the UI library's shared state in one process-wide object and offers it through static
 * functions. Startup follows a fixed order: the resource path and the DPI scale must stand before
 * global.xml is read, since its fonts are scaled as they are made, and GDI+ comes last. Font
 * lookups first join a background memory-font load, whose thread writes to the same object without
 * a lock. Pictures belong to whoever holds them: the cache keeps weak references, and a picture's
 * deleter takes its expired entry out again.
 */
#include "ui/core/global_resources.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "base/string_util.h"
#include "ui/core/dpi_scaler.h"
#include "ui/core/gdiplus_api.h"
#include "ui/core/image.h"
#include "ui/core/layout_builder.h"
#include "ui/core/lang_string_table.h"
#include "ui/core/render_factory.h"
#include "ui/core/resource_zip.h"
#include "ui/core/zip_reader.h"

int g_privateFontMode = 0;

namespace ui {
namespace {

// Everything lives in one object made on first use, so nothing depends on
// the order of static initialisation.
struct Resources {
  std::unique_ptr<IRenderFactory> renderFactory;
  std::wstring resourcePath;
  CreateControlCallback createControlCallback;
  std::map<std::wstring, uint32_t> colorMap;
  std::map<std::wstring, std::wstring> classMap;
  std::map<std::wstring, std::unique_ptr<FontInfo>> fontMap;
  std::wstring defaultFontId;
  std::wstring defaultTextColor = L"textdefaultcolor";
  std::wstring defaultDisabledColor = L"textdefaultdisablecolor";
  std::vector<MemoryFont> memoryFonts;
  // The background font load (UI thread only); joined by the first lookup.
  std::thread memoryFontLoader;
  ULONG_PTR gdiplusToken = 0;

  // The image cache is the one member a worker thread reaches (the
  // thumbnail thread replaces its pictures; a last reference may drop
  // anywhere), so every access holds imageCacheLock.
  std::mutex imageCacheLock;
  std::map<std::wstring, std::weak_ptr<ImageInfo>> imageCache;
};

Resources& State() {
  static Resources* resources = new Resources();  // never destroyed: deleters may run at exit
  return *resources;
}

// Turns the weak entry into a strong reference while the lock is held, so the picture cannot be
// deleted between the test and its use by the caller. An absent key and an expired entry both give
// null.
std::shared_ptr<ImageInfo> LiveCacheEntry(const std::wstring& key) {
  Resources& state = State();
  std::lock_guard<std::mutex> lock(state.imageCacheLock);
  auto it = state.imageCache.find(key);
  if (it == state.imageCache.end()) return nullptr;
  return it->second.lock();
}

// The DPI-awareness entry points, looked up once per process.
template <typename Function>
Function LookupUser32(const char* name) {
  HMODULE user32 = ::GetModuleHandleA("user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(user32, name)))
                : nullptr;
}

// True without a call before Windows 6; otherwise it tries the newer entry point and then
// SetProcessDPIAware. Both are looked up at run time, and one that user32 does not export is
// passed over.
bool MakeProcessDpiAware() {
  if (!GlobalResources::IsWindows6OrLater(0)) return true;
  using SetAwarenessInternal = HRESULT(WINAPI*)(int);
  using SetDpiAware = BOOL(WINAPI*)();
  static const SetAwarenessInternal setAwareness =
      LookupUser32<SetAwarenessInternal>("SetProcessDpiAwarenessInternal");
  if (setAwareness && setAwareness(2) == 0) return true;
  static const SetDpiAware setDpiAware = LookupUser32<SetDpiAware>("SetProcessDPIAware");
  return setDpiAware && setDpiAware() != 0;
}

// GDI+ decode of a whole archive item. The stream owns the block and frees it
// when released, so the block is never locked here: it is only handed over.
Gdiplus::GpBitmap* DecodeBlock(HGLOBAL block, IStream** streamOut) {
  IStream* stream = nullptr;
  if (FAILED(::CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
    ::GlobalFree(block);
    return nullptr;
  }
  Gdiplus::GpBitmap* bitmap = nullptr;
  // A failed decode gives a null bitmap but still hands out the stream, which the caller must
  // release to free the block.
  if (gdip::GdipCreateBitmapFromStream(stream, &bitmap) != Gdiplus::Ok) bitmap = nullptr;
  *streamOut = stream;
  return bitmap;
}

// Tries the open archive and then the disk with the same key; an archive item that cannot be
// decoded also leads to the disk. The GDI+ bitmap is temporary and is disposed here whether or not
// an ImageInfo came of it.
std::unique_ptr<ImageInfo> DecodeImage(const std::wstring& key) {
  std::unique_ptr<ImageInfo> info;
  if (g_resourceZip) {
    if (HGLOBAL block = ReadZipData(key)) {
      IStream* stream = nullptr;
      Gdiplus::GpBitmap* bitmap = DecodeBlock(block, &stream);
      if (bitmap) {
        info = ImageInfo::LoadImageFromGdiplusBitmap(bitmap, key);
        gdip::GdipDisposeImage(bitmap);
      }
      // Released only after the bitmap, which may read from it lazily.
      if (stream) stream->Release();
    }
  }
  if (!info) {
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gdip::GdipCreateBitmapFromFile(key.c_str(), &bitmap) == Gdiplus::Ok && bitmap) {
      info = ImageInfo::LoadImageFromGdiplusBitmap(bitmap, key);
      gdip::GdipDisposeImage(bitmap);
    }
  }
  return info;
}

}  // namespace

FontInfo::~FontInfo() {
  if (hFont) ::DeleteObject(hFont);
}

// Start-up ---------------------------------------------------------------

void GlobalResources::Startup(const std::wstring& resourceFolder,
                              const CreateControlCallback& callback,
                              const std::wstring& themeFolder,
                              const std::wstring& languageFolder) {
  SetRenderFactory(std::make_unique<RenderFactory_GdiPlus>());
  SetResourcePath(resourceFolder + themeFolder);
  SetCreateControlCallback(callback);

  DpiScaler* scaler = DpiScaler::Instance();
  // Awareness comes before the DPI is asked, since Windows reports a virtual 96 DPI to a process
  // that is not aware. A scaler that already adapts is left as it is.
  if (!scaler->IsAdaptDpi()) scaler->SetAdaptDpi(MakeProcessDpiAware());
  scaler->GetMonitorDpi();  // asked once at start-up; the scale does not follow it
  scaler->UpdateScale();

  LoadGlobalXml();

  const std::wstring languageFile = resourceFolder + languageFolder + L"\\gdstrings.ini";
  if (g_resourceZip) {
    if (HGLOBAL block = ReadZipData(languageFile)) {
      LangStringTable::Instance().LoadFromMemory(block);
      ::GlobalFree(block);
    }
  } else {
    LangStringTable::Instance().LoadFromFile(languageFile);
  }

  // GDI+ only now: nothing above may need it (fonts are plain GDI fonts).
  // The common controls come with the first tooltip (LoadCommonControls).
  StartupGdiplus();
}

void GlobalResources::Shutdown() {
  // First, because it joins a running font load and deletes GDI+ families, which needs GDI+ still
  // up.
  RemoveAllMemoryFonts();
  SetRenderFactory(nullptr);
  RemoveAllFonts();
  ShutdownGdiplus();
}

bool GlobalResources::StartupGdiplus() {
  Resources& state = State();
  // Repeated calls succeed without a second start and are not counted, so a single ShutdownGdiplus
  // ends GDI+ for all of them.
  if (state.gdiplusToken) return true;
  Gdiplus::GdiplusStartupInput input;
  input.GdiplusVersion = 1;
  input.DebugEventCallback = nullptr;
  input.SuppressBackgroundThread = FALSE;
  input.SuppressExternalCodecs = FALSE;
  return Gdiplus::GdiplusStartup(&state.gdiplusToken, &input, nullptr) == Gdiplus::Ok;
}

void GlobalResources::ShutdownGdiplus() {
  Resources& state = State();
  if (!state.gdiplusToken) return;
  Gdiplus::GdiplusShutdown(state.gdiplusToken);
  state.gdiplusToken = 0;
}

IRenderFactory* GlobalResources::GetRenderFactory() { return State().renderFactory.get(); }

void GlobalResources::SetRenderFactory(std::unique_ptr<IRenderFactory> factory) {
  State().renderFactory = std::move(factory);
}

const std::wstring& GlobalResources::GetResourcePath() { return State().resourcePath; }

void GlobalResources::SetResourcePath(const std::wstring& path) {
  std::wstring value = path;
  if (!value.empty() && value.back() != L'\\' && value.back() != L'/') value += L'\\';
  State().resourcePath = value;
}

const CreateControlCallback& GlobalResources::GetCreateControlCallback() {
  return State().createControlCallback;
}

void GlobalResources::SetCreateControlCallback(const CreateControlCallback& callback) {
  State().createControlCallback = callback;
}

void GlobalResources::LoadGlobalXml() { LayoutBuilder::LoadGlobalXml(L"global.xml"); }

bool GlobalResources::IsWindows6OrLater(int minor) {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = static_cast<DWORD>(minor);
  version.wServicePackMajor = 0;
  DWORDLONG condition = 0;
  // With these conditions Windows compares the major version first and looks at the minor one only
  // on a tie: 10.0 passes a request for 6.1 although 0 is less than 1.
  condition = ::VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
  condition = ::VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
  condition = ::VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                              condition) != FALSE;
}

std::wstring GlobalResources::NormalizeZipPath(const std::wstring& path) {
  return ui::NormalizeZipPath(path);
}

HGLOBAL GlobalResources::ReadZipData(const std::wstring& path) { return ui::ReadZipData(path); }

// Colours and classes ----------------------------------------------------

uint32_t GlobalResources::GetColorByName(const std::wstring& name) {
  // operator[] enters a missing name with 0. The log test looks at the value, so a missing colour
  // is logged again at each lookup until AddColor gives it a nonzero value.
  uint32_t& value = State().colorMap[name];
  if (value == 0) {
    LogPrintfW(L"\u672A\u627E\u5230\u989C\u8272\u503C:\n");  // "colour value not found:"
    LogPrintfW(L"%s", name.c_str());
    LogPrintfW(L"\n");
  }
  return value;
}

void GlobalResources::AddColor(const std::wstring& name, uint32_t argb) {
  State().colorMap[name] = argb;
}

const std::wstring& GlobalResources::GetDefaultTextColor() { return State().defaultTextColor; }

void GlobalResources::SetDefaultTextColor(const std::wstring& name) {
  State().defaultTextColor = name;
}

const std::wstring& GlobalResources::GetDefaultDisabledColor() {
  return State().defaultDisabledColor;
}

void GlobalResources::SetDefaultDisabledColor(const std::wstring& name) {
  State().defaultDisabledColor = name;
}

void GlobalResources::AddClass(const std::wstring& name, const std::wstring& attributeList) {
  State().classMap[name] = attributeList;
}

std::wstring GlobalResources::GetClassAttributes(const std::wstring& name) {
  const auto& classes = State().classMap;
  auto it = classes.find(name);
  return it == classes.end() ? std::wstring() : it->second;
}

// Fonts ------------------------------------------------------------------

HFONT GlobalResources::AddFont(const std::wstring& id, const std::wstring& faceName, int size,
                               bool bold, bool underline, bool italic, bool isDefault) {
  Resources& state = State();
  // An empty id becomes the current count as text: with three fonts entered the key is "3".
  // fontMap thus holds no empty key, and GetFontInfo finds nothing for an empty id while no
  // default is set.
  const std::wstring key = id.empty() ? std::to_wstring(state.fontMap.size()) : id;

  std::wstring face = faceName;
  if (face == L"system") {
    static const bool vistaOrLater = IsWindows6OrLater(0);
    face = vistaOrLater ? L"\u5FAE\u8F6F\u96C5\u9ED1" : L"\u65B0\u5B8B\u4F53";
  }

  LOGFONTW lf = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  // lfFaceName holds 31 characters and the terminator: a longer face is cut.
  const size_t faceLength = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  std::wmemcpy(lf.lfFaceName, face.c_str(), faceLength);
  lf.lfFaceName[faceLength] = L'\0';
  lf.lfCharSet = DEFAULT_CHARSET;

  // MulDiv rounds to the nearest: size 13 at scale 125 gives 16.25 and so 16. The scaled value is
  // also what FontInfo keeps as size.
  const DpiScaler* scaler = DpiScaler::Instance();
  if (scaler->IsAdaptDpi() && scaler->GetScale() != 100)
    size = ::MulDiv(size, scaler->GetScale(), 100);
  // A negative height asks GDI for the character height without internal leading; a positive one
  // would mean the whole cell.
  lf.lfHeight = -size;
  if (bold) lf.lfWeight += 700;
  if (underline) lf.lfUnderline = TRUE;
  if (italic) lf.lfItalic = TRUE;

  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) return nullptr;

  auto it = state.fontMap.find(key);
  if (it == state.fontMap.end()) {
    auto info = std::make_unique<FontInfo>();
    info->hFont = font;
    info->faceName = std::wstring(lf.lfFaceName);
    info->size = size;
    info->bold = bold;
    info->underline = underline;
    info->italic = italic;
    state.fontMap.emplace(key, std::move(info));
  } else {
    // The first font of an id stays; the new one is not kept (nor leaked).
    ::DeleteObject(font);
    font = it->second->hFont;
  }
  // Also applies when the id already existed, and the last font marked default wins.
  if (isDefault) state.defaultFontId = key;
  return font;
}

FontInfo* GlobalResources::GetFontInfo(const std::wstring& id) {
  // GDI may take the face for text measured with it: the memory font first.
  WaitForMemoryFonts();
  Resources& state = State();
  const std::wstring& key = id.empty() ? state.defaultFontId : id;
  auto it = state.fontMap.find(key);
  // The record stays owned by fontMap: the pointer holds while other fonts are added and dies with
  // RemoveAllFonts, as does its HFONT.
  if (it != state.fontMap.end()) return it->second.get();
  LogPrintfW(L"\u672A\u627E\u5230\u5B57\u4F53:");  // "font not found:"
  LogPrintfW(L"%s", id.c_str());
  return nullptr;
}

const std::wstring& GlobalResources::GetDefaultFontId() { return State().defaultFontId; }

void GlobalResources::RemoveAllFonts() { State().fontMap.clear(); }

void GlobalResources::AddFontFromMemoryInBackground(const void* data, size_t size,
                                                    std::function<void(int)> done) {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier load is
  // joined first.
  WaitForMemoryFonts();
  State().memoryFontLoader = std::thread([data, size, done = std::move(done)] {
    // Calls AddMemoryFont and not AddFontFromMemory, which would make this thread wait for itself.
    // For the same reason done must not call GetFontInfo, GetMemoryFonts or another function that
    // waits.
    const int result = AddMemoryFont(data, size);
    if (done) done(result);
  });
}

// The join also makes the loader's writes to memoryFonts visible here; that vector has no lock, so
// it must not be touched before this returns. Once joined, the thread is no longer joinable and
// further calls return at once.
void GlobalResources::WaitForMemoryFonts() {
  std::thread& loader = State().memoryFontLoader;
  if (loader.joinable()) loader.join();
}

int GlobalResources::AddFontFromMemory(const void* data, size_t size) {
  WaitForMemoryFonts();
  return AddMemoryFont(data, size);
}

// Registers the same bytes with GDI and then with GDI+, and records the font only when both took
// it. Each failure undoes the steps before it, so just the result code remains.
int GlobalResources::AddMemoryFont(const void* data, size_t size) {
  if (!data || size == 0) return kMemoryFontGdiFailed;
  DWORD installed = 0;
  HANDLE handle = ::AddFontMemResourceEx(const_cast<void*>(data), static_cast<DWORD>(size),
                                         nullptr, &installed);
  if (!handle) return kMemoryFontGdiFailed;

  Gdiplus::GpFontCollection* collection = nullptr;
  if (gdip::GdipNewPrivateFontCollection(&collection) != Gdiplus::Ok || !collection) {
    ::RemoveFontMemResourceEx(handle);
    return kMemoryFontCollectionFailed;
  }
  auto fail = [&](int result) {
    gdip::GdipDeletePrivateFontCollection(&collection);
    ::RemoveFontMemResourceEx(handle);
    return result;
  };
  if (gdip::GdipPrivateAddMemoryFont(collection, data, static_cast<INT>(size)) != Gdiplus::Ok)
    return fail(kMemoryFontCollectionFailed);

  // Room for one family: of a font file with several, the first one listed is recorded.
  Gdiplus::GpFontFamily* families[1] = {nullptr};
  INT found = 0;
  if (gdip::GdipGetFontCollectionFamilyList(collection, 1, families, &found) != Gdiplus::Ok ||
      found < 1 || !families[0])
    return fail(kMemoryFontNoFamily);
  MemoryFont record;
  record.handle = handle;
  // The clone gives the record a family of its own that outlasts the collection, which is deleted
  // at the end.
  if (gdip::GdipCloneFontFamily(families[0], &record.family) != Gdiplus::Ok || !record.family)
    return fail(kMemoryFontNoFamily);
  WCHAR name[LF_FACESIZE] = {};
  gdip::GdipGetFamilyName(record.family, name, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  record.familyName = name;

  State().memoryFonts.push_back(record);
  gdip::GdipDeletePrivateFontCollection(&collection);
  return kMemoryFontOk;
}

const std::vector<MemoryFont>& GlobalResources::GetMemoryFonts() {
  WaitForMemoryFonts();
  return State().memoryFonts;
}

void GlobalResources::RemoveAllMemoryFonts() {
  WaitForMemoryFonts();
  for (MemoryFont& font : State().memoryFonts) {
    if (font.handle) ::RemoveFontMemResourceEx(font.handle);
    if (font.family) gdip::GdipDeleteFontFamily(font.family);
  }
  // Emptied so that a second call, such as the one in Shutdown after a program's own, frees
  // nothing twice.
  State().memoryFonts.clear();
}

// Images -----------------------------------------------------------------

std::shared_ptr<ImageInfo> GlobalResources::GetImage(const std::wstring& path) {
  // Two forms of the path serve as keys: the plain one and, with an open archive, the archive form
  // made from it. The archive form is tried first and is the one a fresh picture is entered under;
  // the plain form can still find what CacheImage entered.
  const std::wstring plainKey = nbase::NormalizeFilePath(path);
  std::wstring key = plainKey;
  if (g_resourceZip) key = NormalizeZipPath(key);

  // An entry whose picture is gone no longer counts: decode again.
  if (std::shared_ptr<ImageInfo> cached = LiveCacheEntry(key)) return cached;
  if (key != plainKey) {
    if (std::shared_ptr<ImageInfo> cached = LiveCacheEntry(plainKey)) return cached;
  }
  if (key.empty()) return nullptr;

  std::unique_ptr<ImageInfo> decoded = DecodeImage(key);
  if (!decoded) return nullptr;
  // Set before the picture is shared, because ImageInfoDeleter looks for a cache entry only when
  // it is true.
  decoded->mCached = true;
  std::shared_ptr<ImageInfo> image(decoded.release(), &GlobalResources::ImageInfoDeleter);
  Resources& state = State();
  std::lock_guard<std::mutex> lock(state.imageCacheLock);
  state.imageCache[key] = image;
  return image;
}

std::shared_ptr<ImageInfo> GlobalResources::GetCachedImage(const std::wstring& path) {
  return LiveCacheEntry(nbase::NormalizeFilePath(path));
}

// Replaces an entry of the same path. The older picture lives on with its holders, and when it
// goes ImageInfoDeleter finds the newer entry unexpired and leaves it.
std::shared_ptr<ImageInfo> GlobalResources::CacheImage(const std::shared_ptr<ImageInfo>& image) {
  if (!image) return image;
  Resources& state = State();
  std::lock_guard<std::mutex> lock(state.imageCacheLock);
  image->mCached = true;
  // Storing a weak reference cannot delete a picture, which matters under this lock:
  // ImageInfoDeleter takes the same one, and a thread must not lock a std::mutex twice.
  state.imageCache[image->mPath] = image;
  return image;
}

void GlobalResources::UncacheImage(const std::wstring& path) {
  Resources& state = State();
  std::lock_guard<std::mutex> lock(state.imageCacheLock);
  // The path is taken as it is, without normalising, so it must equal the stored key. The picture
  // itself stays with its holders.
  state.imageCache.erase(path);
}

void GlobalResources::ImageInfoDeleter(ImageInfo* image) {
  if (!image) return;
  // By the time a shared_ptr runs its deleter no strong reference is left, so the picture's own
  // weak entry already reads as expired. The lock ends with this block, before the delete.
  if (image->mCached && !image->mPath.empty()) {
    Resources& state = State();
    std::lock_guard<std::mutex> lock(state.imageCacheLock);
    // Only this picture's own (now expired) entry goes: a newer picture
    // entered under the same path meanwhile stays cached.
    auto it = state.imageCache.find(image->mPath);
    if (it != state.imageCache.end() && it->second.expired()) state.imageCache.erase(it);
  }
  delete image;
}

// Layouts ----------------------------------------------------------------

Control* GlobalResources::CreateBoxFromXml(const std::wstring& path,
                                           const CreateControlCallback& callback) {
  return LayoutBuilder::BuildCached(path, callback, nullptr);
}

void GlobalResources::FillBoxFromXml(Box* box, const std::wstring& path,
                                     const CreateControlCallback& callback) {
  // BuildCached takes a null box as the request for a new detached tree, as in CreateBoxFromXml; a
  // null box here would yield a tree that nobody owns.
  if (box) LayoutBuilder::BuildCached(path, callback, box);
}

}  // namespace ui

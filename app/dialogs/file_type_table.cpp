/*
 * Chooses the picture of a file tile. GetFileBkImage takes the category from the name's extension;
 * pictures and videos get a thumbnail, which CacheThumbnail registers under the name its image
 * string refers to, while the other known categories map to a fixed icon. Failures on the way end
 * in kUnknownImage, so the result is not empty. The thumbnail source and the image map are shared
 * statics without a lock.
 */
#include "app/dialogs/file_type_table.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "base/log.h"
#include "ui/core/global_resources.h"
#include "ui/core/image.h"

const std::map<std::wstring, std::vector<std::wstring>> FileTypeTable = {
    {L"excel", {L"xlsx", L"xls", L"csv", L"xlsm"}},
    {L"image", {L"jpg", L"jpeg", L"gif", L"bmp", L"tiff", L"tif", L"svg", L"ico"}},
    {L"music", {L"mp3", L"wav", L"flac", L"aac", L"ogg", L"wma", L"m4a"}},
    {L"pdf", {L"pdf"}},
    {L"png", {L"png"}},
    {L"ppt", {L"pptx", L"ppt", L"pptm"}},
    {L"txt", {L"txt", L"log", L"rtf"}},
    {L"video", {L"mp4", L"mov", L"ts", L"avi", L"mkv", L"wmv", L"flv", L"m4v", L"webm"}},
    {L"word", {L"docx", L"doc", L"txt"}},
    {L"zip", {L"zip", L"xip", L"rar", L"7z", L"tar"}},
};

namespace {

constexpr wchar_t kUnknownImage[] = L"file='do.png' dest='0,0,80,80'";
constexpr int kTileSize = 80;

std::function<HBITMAP(const std::wstring&)>& ThumbnailSource() {
  static std::function<HBITMAP(const std::wstring&)> source;
  return source;
}

// Owns a GDI bitmap; copying is deleted because two owners would delete the same handle twice.
class ScopedBitmap {
 public:
  explicit ScopedBitmap(HBITMAP bitmap) : mBitmap(bitmap) {}
  ~ScopedBitmap() {
    if (mBitmap) DeleteObject(mBitmap);
  }
  ScopedBitmap(const ScopedBitmap&) = delete;
  ScopedBitmap& operator=(const ScopedBitmap&) = delete;
  HBITMAP Get() const { return mBitmap; }

 private:
  HBITMAP mBitmap;
};

HBITMAP Thumbnail(const std::wstring& path) {
  return ThumbnailSource() ? ThumbnailSource()(path) : GetShellThumbnail(path);
}

bool Quotable(const std::wstring& text) { return text.find(L'\'') == std::wstring::npos; }

// Makes |bitmap| an image known to the UI cache; the image string that
// draws it, or "" when it cannot be made.
std::wstring CacheThumbnail(HBITMAP bitmap, const std::wstring& staged) {
  static unsigned serial = 0;
  // A staged path holding an apostrophe would end the quoted file value early, so a numbered name
  // replaces it: the first such path gets vz-file-thumb-1.
  const std::wstring name = Quotable(staged) ? staged : L"vz-file-thumb-" + std::to_wstring(++serial);
  std::shared_ptr<ui::ImageInfo> image(ui::ImageInfo::LoadImageFromBitmap(bitmap, name));
  if (!image) return std::wstring();
  FileThumbnails()[name] = image;
  // The old entry goes first, so a staged path used again is not drawn with its earlier picture.
  ui::GlobalResources::UncacheImage(name);
  ui::GlobalResources::CacheImage(image);
  return L"file='" + name + L"'";
}

}  // namespace

std::wstring GetFileCategory(const std::wstring& name) {
  const size_t dot = name.find_last_of(L'.');
  // A name that ends in its dot, such as "report.", has no extension; "a.tar.gz" is looked up as
  // gz, which no list holds.
  if (dot == std::wstring::npos || dot + 1 >= name.size()) return L"unknown";
  const std::wstring ext = name.substr(dot + 1);
  for (const auto& category : FileTypeTable) {
    for (const std::wstring& known : category.second) {
      if (known == ext) return category.first;
    }
  }
  return L"unknown";
}

HBITMAP GetShellThumbnail(const std::wstring& path) {
  // S_FALSE, for a thread already initialised this way, also succeeds and needs its
  // CoUninitialize. RPC_E_CHANGED_MODE fails, but COM is then running in another mode, so the work
  // goes on and nothing is undone.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HBITMAP bitmap = nullptr;
  IShellItemImageFactory* factory = nullptr;
  if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItemImageFactory,
                                            reinterpret_cast<void**>(&factory))) &&
      factory) {
    SIZE size = {82, 82};
    if (FAILED(factory->GetImage(size, SIIGBF_THUMBNAILONLY, &bitmap))) bitmap = nullptr;
    // Released before CoUninitialize, which may unload the COM library behind the interface.
    factory->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return bitmap;
}

void SetShellThumbnailSource(std::function<HBITMAP(const std::wstring&)> source) {
  ThumbnailSource() = std::move(source);
}

std::map<std::wstring, std::shared_ptr<ui::ImageInfo>>& FileThumbnails() {
  static std::map<std::wstring, std::shared_ptr<ui::ImageInfo>> thumbnails;
  return thumbnails;
}

std::wstring GetFileBkImage(const std::wstring& staged, const std::wstring& source) {
  const size_t slash = staged.find_last_of(L'\\');
  const std::wstring category = GetFileCategory(slash == std::wstring::npos ? staged : staged.substr(slash + 1));
  if (category == L"png" || category == L"image" || category == L"video") {
    ScopedBitmap bitmap(Thumbnail(staged));
    if (!bitmap.Get()) return kUnknownImage;
    // Only a PNG is measured: a 64 x 48 thumbnail leads to the chosen file itself, an 82 x 46 one
    // goes to the cache.
    if (category == L"png") {
      BITMAP info = {};
      if (!GetObjectW(bitmap.Get(), sizeof(info), &info)) return kUnknownImage;
      if (info.bmWidth <= kTileSize && info.bmHeight <= kTileSize) {
        // A small picture is drawn from the file itself.
        return Quotable(source) ? L"file='" + source + L"'" : std::wstring(kUnknownImage);
      }
    }
    const std::wstring image = CacheThumbnail(bitmap.Get(), staged);
    return image.empty() ? std::wstring(kUnknownImage) : image;
  }
  static const std::map<std::wstring, std::wstring> kIcons = {
      {L"excel", L"xls.png"}, {L"music", L"music.png"}, {L"pdf", L"pdf.png"}, {L"ppt", L"ppt.png"},
      {L"txt", L"txt.png"},   {L"word", L"doc.png"},    {L"zip", L"zip.png"},
  };
  auto icon = kIcons.find(category);
  // "unknown" has no icon here; the picture categories have returned above.
  if (icon == kIcons.end()) return kUnknownImage;
  return L"file='" + icon->second + L"' dest='0,0,80,80'";
}

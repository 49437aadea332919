// Tile pictures of the file-push window: the category of a file name by its
// extension, and the background-image string of a tile (a fixed category
// icon, or the shell's thumbnail kept in the UI image cache).
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ImageInfo;
}

// Category name to extensions (lower case, without the dot), searched in
// key order: "txt" sorts before "word", so a .txt file is a txt.
extern const std::map<std::wstring, std::vector<std::wstring>> FileTypeTable;

// The category of |name| by the text after its last dot, compared exactly
// (an upper-case "PDF" is not a pdf); "unknown" without such an extension.
std::wstring GetFileCategory(const std::wstring& name);

// The shell's thumbnail of |path| (82 x 82, thumbnails only); null on any
// failure. The caller owns the bitmap.
HBITMAP GetShellThumbnail(const std::wstring& path);

// Replaces GetShellThumbnail (tests); an empty function restores it.
void SetShellThumbnailSource(std::function<HBITMAP(const std::wstring&)> source);

// Every tile thumbnail made, by its cache name; a newer one replaces the
// older of the same name. UI thread.
std::map<std::wstring, std::shared_ptr<ui::ImageInfo>>& FileThumbnails();

// The tile's background image for the staged copy |staged| of the chosen
// file |source|. Image strings cannot quote an apostrophe, so a name that
// holds one is never put inside one: the thumbnail gets a cache name of its
// own, and the chosen file itself is not drawn.
std::wstring GetFileBkImage(const std::wstring& staged, const std::wstring& source);

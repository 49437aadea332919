/*
 * Starts GDI+ before the first test and shuts it down after the last, and supplies the render
 * contexts, pixel reads, bitmaps, embedded data and scratch folders that tests draw with and check
 * against. A test typically makes a context, paints into it and reads the result through PixelAt,
 * on which CountPainted is built too. For code that loads pictures by path, FixtureBytes takes the
 * data out of the executable and TempFolder puts it on disk until the object is destroyed.
 */
#include "tests/ui/core/render/render_test_support.h"

#include <gtest/gtest.h>

#include "ui/core/global_resources.h"
#include "ui/core/render_context_gdiplus.h"

namespace ui {
namespace test {
namespace {

// GDI+ for the whole test run, as the program has it after start-up.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  // A fatal failure here keeps googletest from running the tests, so none of them runs without
  // GDI+.
  void SetUp() override { ASSERT_TRUE(GlobalResources::StartupGdiplus()); }
  void TearDown() override {
    // Fonts are released first because GDI+ objects must not outlive the GDI+ shutdown.
    GlobalResources::RemoveAllMemoryFonts();
    GlobalResources::RemoveAllFonts();
    GlobalResources::ShutdownGdiplus();
  }
};

::testing::Environment* const g_gdiplusEnvironment =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

}  // namespace

std::unique_ptr<IRenderContext> MakeContext(int width, int height) {
  auto render = std::make_unique<RenderContext_GdiPlus>();
  render->Resize(width, height, true);
  return render;
}

uint32_t PixelAt(IRenderContext* render, int x, int y) {
  const uint32_t* bits = static_cast<const uint32_t*>(render->GetBits());
  // Outside the context, or without bits, the result is 0, which looks the same as an unpainted
  // pixel. CountPainted can therefore take a rect that overhangs the context.
  if (!bits || x < 0 || y < 0 || x >= render->GetWidth() || y >= render->GetHeight()) return 0;
  // Rows of 32-bit pixels need no padding, so in a context 4 wide the pixel (1, 1) is at index 5.
  return bits[static_cast<size_t>(y) * render->GetWidth() + x];
}

int CountPainted(IRenderContext* render, const RECT& rect) {
  int count = 0;
  for (int y = rect.top; y < rect.bottom; ++y) {
    for (int x = rect.left; x < rect.right; ++x) {
      if (AlphaOf(PixelAt(render, x, y)) != 0) ++count;
    }
  }
  return count;
}

TestBitmap::~TestBitmap() {
  if (bitmap) ::DeleteObject(bitmap);
}

std::unique_ptr<TestBitmap> MakeBitmap(int width, int height, uint32_t fill) {
  auto result = std::make_unique<TestBitmap>();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top one, so (x, y) is pixels[y * width + x].
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  result->bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  result->pixels = static_cast<uint32_t*>(bits);
  result->width = width;
  result->height = height;
  for (int i = 0; i < width * height; ++i) result->pixels[i] = fill;
  return result;
}

std::string FixtureBytes(const wchar_t* name) {
  HRSRC resource = ::FindResourceW(nullptr, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!resource) return std::string();
  HGLOBAL loaded = ::LoadResource(nullptr, resource);
  const DWORD size = ::SizeofResource(nullptr, resource);
  const char* data = static_cast<const char*>(::LockResource(loaded));
  // The explicit size keeps zero bytes inside binary data, where a C string would end.
  return data ? std::string(data, size) : std::string();
}

TempFolder::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, temp);
  static int counter = 0;
  // The process id separates test runs going on at once, and the counter separates folders within
  // one run.
  mPath = std::wstring(temp) + L"vz_render_test_" + std::to_wstring(::GetCurrentProcessId()) +
          L"_" + std::to_wstring(++counter) + L"\\";
  ::CreateDirectoryW(mPath.c_str(), nullptr);
}

namespace {

void RemoveTree(const std::wstring& folder) {  // folder ends in "\"
  WIN32_FIND_DATAW found = {};
  HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      // Following these two entries would recurse into the folder itself or climb to its parent.
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        // Subfolders are emptied first, as RemoveDirectoryW removes only empty folders.
        RemoveTree(folder + name + L"\\");
      } else {
        ::DeleteFileW((folder + name).c_str());
      }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempFolder::~TempFolder() { RemoveTree(mPath); }

void TempFolder::WriteFile(const std::wstring& relativePath, const std::string& bytes) const {
  const std::wstring full = mPath + relativePath;
  // Create the folders on the way.
  for (size_t slash = full.find(L'\\', mPath.size()); slash != std::wstring::npos;
       slash = full.find(L'\\', slash + 1)) {
    ::CreateDirectoryW(full.substr(0, slash).c_str(), nullptr);
  }
  HANDLE file = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // ASSERT leaves only this function: the calling test is marked failed but carries on.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
}

}  // namespace test
}  // namespace ui

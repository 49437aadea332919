// Control tree costs in a 1920x1080 render context: a full layout, a full
// paint and the paint of one invalidated control, against the floor of
// filling the same area once with GDI+.
//
// The tree: a vertical root of 50 rows; each row a horizontal box of 13
// cells; each cell a vertical box holding a text label and a 16x16 image
// (2001 controls in all). Beside it, the paint of single texts that need
// other faces than their own.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>
#include <string>

#include "ui/core/global_resources.h"
#include "ui/core/hbox.h"
#include "ui/core/image.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"
#include "ui/core/vbox.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRows = 50;
constexpr int kCells = 13;
constexpr wchar_t kImagePath[] = L"Z:\\bench\\icon16.png";

// A minimal text label: the controls layer's label is not part of the core.
class BenchLabel : public ui::Control {
 public:
  explicit BenchLabel(std::wstring text) : mText(std::move(text)) {}
  void PaintText(ui::IRenderContext* render) override {
    render->DrawText(mItemRect, mText, 0xFF333333, L"", DT_SINGLELINE | DT_VCENTER);
  }

 private:
  std::wstring mText;
};

// A 16x16 picture entered in the image cache under kImagePath.
std::shared_ptr<ui::ImageInfo> MakeIcon() {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int i = 0; i < 16 * 16; ++i) pixels[i] = (i % 3 == 0) ? 0xFF2080C0 : 0x80204060;
  std::shared_ptr<ui::ImageInfo> image(ui::ImageInfo::LoadImageFromBitmap(bitmap, kImagePath));
  ::DeleteObject(bitmap);
  if (!image) return nullptr;
  return ui::GlobalResources::CacheImage(image);
}

struct Tree {
  Tree() {
    root.SetAttribute(L"bkcolor", L"bench_white");
    for (int r = 0; r < kRows; ++r) {
      auto* row = new ui::HBox();
      row->SetAttribute(L"childmargin", L"2");
      root.Add(row);
      for (int c = 0; c < kCells; ++c) {
        auto* cell = new ui::VBox();
        cell->SetAttribute(L"bkcolor", (r + c) % 2 ? L"bench_grey" : L"bench_white");
        cell->SetAttribute(L"padding", L"2,1,2,1");
        row->Add(cell);
        auto* label = new BenchLabel(L"Item " + std::to_wstring(r * kCells + c));
        cell->Add(label);
        auto* icon = new ui::Control();
        icon->SetAttribute(L"width", L"16");
        icon->SetAttribute(L"height", L"16");
        icon->SetAttribute(L"bkimage", kImagePath);
        cell->Add(icon);
        lastLabel = label;
      }
    }
    root.SetPos(RECT{0, 0, kWidth, kHeight});
  }
  ui::VBox root;
  ui::Control* lastLabel = nullptr;
};

Tree* g_tree = nullptr;
ui::IRenderContext* g_render = nullptr;

void BM_FullLayout(benchmark::State& state) {
  bool narrow = false;
  for (auto _ : state) {
    // Alternate the width so that every control really moves.
    narrow = !narrow;
    g_tree->root.SetPos(RECT{0, 0, narrow ? kWidth - 20 : kWidth, kHeight});
  }
  g_tree->root.SetPos(RECT{0, 0, kWidth, kHeight});
}

void BM_FullPaint(benchmark::State& state) {
  const RECT all = {0, 0, kWidth, kHeight};
  for (auto _ : state) g_tree->root.AlphaPaint(g_render, all);
}

void BM_PaintOneInvalidatedControl(benchmark::State& state) {
  ui::Control* label = g_tree->lastLabel;
  for (auto _ : state) {
    label->Invalidate();
    g_render->ClearAlpha(label->GetPos(), 0);
    g_tree->root.AlphaPaint(g_render, label->GetPos());
  }
}

void BM_FillFloor(benchmark::State& state) {
  const RECT all = {0, 0, kWidth, kHeight};
  for (auto _ : state) g_render->DrawColor(all, 0xFFFFFFFFu);
}

// One label's text per paint: a sender's name with an emoji, cut with an
// ellipsis; a name that fits its box with room to spare (the ellipsis style
// of every name label); a wrapped sentence with an emoji; a line of
// characters no installed face has.
void DrawTextLoop(benchmark::State& state, const std::wstring& text, UINT style, RECT box) {
  for (auto _ : state) g_render->DrawText(box, text, 0xFF333333u, L"bench_12", style);
}

void BM_TextEmojiNameCut(benchmark::State& state) {
  DrawTextLoop(state, L"\U0001F60EAnna\u2019s iPhone of the design team on the third floor",
               DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, RECT{0, 0, 120, 24});
}

void BM_TextNameFits(benchmark::State& state) {
  DrawTextLoop(state, L"Meeting Room 2", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, RECT{0, 0, 300, 24});
}

void BM_TextWrappedWithEmoji(benchmark::State& state) {
  DrawTextLoop(state, L"\U0001F60EAnna\u2019s iPhone wants to share 3 files with you: accept them or not", 0,
               RECT{0, 0, 200, 80});
}

void BM_TextUnknownCharacters(benchmark::State& state) {
  std::wstring text;
  for (wchar_t c = 0xE000; c < 0xE000 + 40; ++c) text += c;
  DrawTextLoop(state, text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, RECT{0, 0, 120, 24});
}

BENCHMARK(BM_TextEmojiNameCut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextNameFits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextWrappedWithEmoji)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextUnknownCharacters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneInvalidatedControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ui::GlobalResources::StartupGdiplus();
  ui::GlobalResources::SetRenderFactory(std::make_unique<ui::RenderFactory_GdiPlus>());
  ui::GlobalResources::AddColor(L"bench_white", 0xFFFFFFFF);
  ui::GlobalResources::AddColor(L"bench_grey", 0xFFEDEDED);
  ui::GlobalResources::AddFont(L"bench_12", L"Tahoma", 12, false, false, false, true);
  std::shared_ptr<ui::ImageInfo> icon = MakeIcon();
  {
    std::unique_ptr<ui::IRenderContext> render =
        ui::GlobalResources::GetRenderFactory()->CreateRenderContext();
    render->Resize(kWidth, kHeight);
    g_render = render.get();
    Tree tree;
    g_tree = &tree;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_tree = nullptr;
    g_render = nullptr;
  }
  icon.reset();
  ui::GlobalResources::RemoveAllFonts();
  ui::GlobalResources::SetRenderFactory(nullptr);
  ui::GlobalResources::ShutdownGdiplus();
  return 0;
}

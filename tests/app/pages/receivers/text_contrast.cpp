#include "tests/app/pages/receivers/text_contrast.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "base/string_util.h"
#include "ui/controls/label.h"
#include "ui/core/box.h"
#include "ui/core/global_resources.h"
#include "ui/core/render_context.h"
#include "ui/core/render_factory.h"

namespace text_contrast {
namespace {

double Channel(int value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t rgb) {
  return 0.2126 * Channel((rgb >> 16) & 0xFF) + 0.7152 * Channel((rgb >> 8) & 0xFF) +
         0.0722 * Channel(rgb & 0xFF);
}

// The pixel at x, y as 0xRRGGBB (the buffer is premultiplied; the tree was
// painted over opaque white, so alpha is full where anything is).
uint32_t RgbAt(ui::IRenderContext* render, int x, int y) {
  const auto* bits = static_cast<const uint8_t*>(render->GetBits());
  const uint8_t* p = bits + (static_cast<size_t>(y) * render->GetWidth() + x) * 4;
  const int a = p[3] ? p[3] : 255;
  auto un = [a](int c) { return std::min(255, c * 255 / a); };
  return (static_cast<uint32_t>(un(p[2])) << 16) | (static_cast<uint32_t>(un(p[1])) << 8) |
         static_cast<uint32_t>(un(p[0]));
}

template <typename L>
void Check(L* label, ui::IRenderContext* render, double least, std::vector<PoorText>* out, int* checked) {
  const std::wstring text = label->GetText();
  if (text.empty()) return;
  RECT box = label->GetPos(true);  // as painted: the window's shadow included
  const RECT padding = label->GetTextPadding();
  box.left += padding.left;
  box.top += padding.top;
  box.right -= padding.right;
  box.bottom -= padding.bottom;
  box.left = std::max<LONG>(box.left, 0);
  box.top = std::max<LONG>(box.top, 0);
  box.right = std::min<LONG>(box.right, render->GetWidth());
  box.bottom = std::min<LONG>(box.bottom, render->GetHeight());
  if (box.right <= box.left || box.bottom <= box.top) return;  // not shown
  std::map<uint32_t, int> counts;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) ++counts[RgbAt(render, x, y)];
  const uint32_t back =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  uint32_t fore = back;
  double farthest = 0;
  for (const auto& [rgb, n] : counts) {
    const double distance = std::fabs(Luminance(rgb) - Luminance(back));
    if (distance > farthest) {
      farthest = distance;
      fore = rgb;
    }
  }
  ++*checked;
  const double ratio = ContrastRatio(fore, back);
  if (ratio < least) out->push_back(PoorText{label->GetName(), text, fore, back, ratio});
}

void Walk(ui::Control* control, ui::IRenderContext* render, double least, std::vector<PoorText>* out,
          int* checked) {
  if (!control || !control->IsVisible()) return;
  if (auto* label = dynamic_cast<ui::Label*>(control)) {
    Check(label, render, least, out, checked);
  } else if (auto* labelBox = dynamic_cast<ui::LabelBox*>(control)) {
    Check(labelBox, render, least, out, checked);
  }
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (ui::Control* child : box->GetItems()) Walk(child, render, least, out, checked);
  }
}

}  // namespace

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<PoorText> PoorTexts(ui::Control* root, double least, int* checked) {
  std::vector<PoorText> out;
  *checked = 0;
  ui::IRenderFactory* factory = ui::GlobalResources::GetRenderFactory();
  if (!factory || !root) return out;
  const RECT pos = root->GetPos(true);
  const int width = pos.right;
  const int height = pos.bottom;
  if (width <= 0 || height <= 0) return out;
  std::unique_ptr<ui::IRenderContext> render = factory->CreateRenderContext();
  if (!render || !render->Resize(width, height)) return out;
  const RECT all = {0, 0, width, height};
  render->DrawColor(all, 0xFFFFFFFFu);
  root->AlphaPaint(render.get(), all);
  Walk(root, render.get(), least, &out, checked);
  return out;
}

bool SavePainted(ui::Control* root, const std::string& path) {
  ui::IRenderFactory* factory = ui::GlobalResources::GetRenderFactory();
  if (!factory || !root) return false;
  const RECT pos = root->GetPos(true);
  if (pos.right <= 0 || pos.bottom <= 0) return false;
  std::unique_ptr<ui::IRenderContext> render = factory->CreateRenderContext();
  if (!render || !render->Resize(pos.right, pos.bottom)) return false;
  const RECT all = {0, 0, pos.right, pos.bottom};
  render->DrawColor(all, 0xFFFFFFFFu);
  root->AlphaPaint(render.get(), all);
  const int width = render->GetWidth();
  const int height = render->GetHeight();
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = -height;  // top-down, as the buffer
  info.biPlanes = 1;
  info.biBitCount = 32;
  const DWORD bytes = static_cast<DWORD>(width) * height * 4;
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + bytes;
  FILE* out = fopen(path.c_str(), "wb");
  if (!out) return false;
  fwrite(&file, sizeof(file), 1, out);
  fwrite(&info, sizeof(info), 1, out);
  fwrite(render->GetBits(), 1, bytes, out);
  fclose(out);
  return true;
}

std::string Describe(const std::vector<PoorText>& poor) {
  std::ostringstream text;
  for (const PoorText& p : poor) {
    char colours[64];
    snprintf(colours, sizeof(colours), "#%06X on #%06X, %.2f:1", p.fore, p.back, p.ratio);
    text << "  \"" << nbase::WideToUtf8(p.control) << "\": \"" << nbase::WideToUtf8(p.text) << "\" " << colours
         << "\n";
  }
  return text.str();
}

}  // namespace text_contrast

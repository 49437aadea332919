// Setting an image from an image string ("file='a.png' dest='...'"), as the
// controls' image attributes do.
#pragma once

#include <string>

#include "ui/core/image.h"

namespace ui {

// Drops the decoded picture and takes the string as the image's file and
// attributes; an empty string leaves no image.
inline void AssignImageString(Image& image, const std::wstring& text) {
  image.ClearCache();
  image.Init();
  image.mSimpleImageString = text;
  image.mImageName = text;
  image.ModifyAttribute(text);
}

}  // namespace ui

#include "app/shell/font_override.h"

#include <gtest/gtest.h>

namespace {

TEST(FontOverride, FormTableColumnsByLanguage) {
  struct Case {
    int32_t language;
    int row;
    const wchar_t* font;
  } cases[] = {
      {1031, kFontZadeTipContent, L"system_bold_16"},
      {1038, kFontShareTipsTitle, L"system_14"},
      {1038, kFontShareTipsContent, L"system_14"},
      {1041, 5, L"system_bold_16"},
      {1041, kFontMsgBoxContent, L"system_14"},
      {1042, kFontShareTipsContent, L"system_18"},
      {2052, kFontStatusTitle, L"system_28"},
      {2052, kFontStatusText, L"system_20"},
      {1033, kFontStatusTitle, L"system_26"},
      {1033, kFontUpdateToastContent, L"system_16"},
      {2052, kFontUpdateToastContent, L"system_20"},
      {1038, kFontTvMirrorTipContent, L"system_bold_18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.language << " row " << c.row);
    EXPECT_EQ(c.font, FormFontTableFor(c.language)[c.row].fontId);
  }
  EXPECT_EQ(L"ZADETipForm", FormFontTableFor(1033)[kFontZadeTipContent].formName);
  EXPECT_EQ(L"label_content", FormFontTableFor(1033)[kFontZadeTipContent].controlName);
}

TEST(FontOverride, PageTableRowsAndEmptyRows) {
  EXPECT_EQ(L"system_14", PageFontTableFor(2052)[kFontPageCaption].fontId);
  EXPECT_EQ(L"system_9", PageFontTableFor(1038)[kFontPageCaption].fontId);
  EXPECT_EQ(L"system_12", PageFontTableFor(1041)[kFontPageStartButton].fontId);
  EXPECT_EQ(L"system_bold_8", PageFontTableFor(1031)[kFontBallCaption].fontId);
  EXPECT_EQ(L"system_bold_12", PageFontTableFor(2052)[kFontBallCaption].fontId);
  for (int32_t language : {1038, 1041, 1042}) {
    EXPECT_TRUE(PageFontTableFor(language)[kFontBallCaption].fontId.empty()) << language;
  }
  for (int row = 3; row < kFontOverrideRows; ++row) {
    EXPECT_TRUE(PageFontTableFor(1033)[row].fontId.empty()) << row;
    EXPECT_TRUE(PageFontTableFor(1033)[row].formName.empty()) << row;
  }
}

TEST(FontOverride, SelectionPointsAtTheLanguagesTables) {
  EXPECT_NE(nullptr, g_formFontTable);
  EXPECT_NE(nullptr, g_pageFontTable);
  SelectFontTables(1042);
  EXPECT_EQ(FormFontTableFor(1042), g_formFontTable);
  EXPECT_EQ(PageFontTableFor(1042), g_pageFontTable);
  SelectFontTables(1033);
  EXPECT_EQ(FormFontTableFor(9999), g_formFontTable);
}

}  // namespace

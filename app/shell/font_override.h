// Per-language font overrides: two fixed tables of 15 rows (forms and
// pages) per UI language, chosen once by wWinMain before any window exists.
// Readers address rows by position; formName and controlName only document
// the row.
#pragma once

#include <cstdint>
#include <string>

struct FontOverride {
  std::wstring formName;
  std::wstring controlName;
  std::wstring fontId;  // empty: the row carries no override
};

constexpr int kFontOverrideRows = 15;

// Form-table rows with readers.
enum FormFontRow : int {
  kFontShareTipsTitle = 0,
  kFontShareTipsContent = 1,
  kFontTvMirrorTipContent = 2,
  kFontMenuText = 8,
  kFontMsgBoxContent = 10,
  kFontStatusTitle = 11,
  kFontStatusText = 12,
  kFontZadeTipContent = 13,
  kFontUpdateToastContent = 14,
};
// Page-table rows.
enum PageFontRow : int {
  kFontPageCaption = 0,
  kFontPageStartButton = 1,
  kFontBallCaption = 2,
};

// First rows of the chosen tables; never null after SelectFontTables (they
// point at the "other languages" tables before it runs).
extern const FontOverride* g_formFontTable;
extern const FontOverride* g_pageFontTable;

// The tables of a UI language id: 2052, 1038, 1041 and 1042 have their own,
// every other id the common one.
const FontOverride* FormFontTableFor(int32_t languageId);
const FontOverride* PageFontTableFor(int32_t languageId);
// Points g_formFontTable and g_pageFontTable at the tables of |languageId|.
void SelectFontTables(int32_t languageId);

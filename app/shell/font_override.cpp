#include "app/shell/font_override.h"

#include "base/init_order.h"

namespace {

// One column of the form table: the font of each row for one language.
struct FormColumn {
  const wchar_t* fonts[kFontOverrideRows];
};

constexpr const wchar_t* kFormRowNames[kFontOverrideRows][2] = {
    {L"ShareTipsUIForm", L"label_title"},
    {L"ShareTipsUIForm", L"label_content"},
    {L"TVMirrorTipForm", L"content"},
    {L"DuiBaseForm", L"btn_device_list"},
    {L"DuiBaseForm", L"btn_share_code"},
    {L"DuiBaseForm", L"btn_share_start"},
    {L"DuiBaseForm", L"btn_share_stop"},
    {L"DuiBaseForm", L"btn_share_rshare_start"},
    {L"DuiBaseForm", L"menu_text"},
    {L"DuiBaseForm", L"edit_code_or_ip"},
    {L"MsgBox", L"richedit_content_enabled"},
    {L"DuiBaseForm", L"None"},
    {L"DuiBaseForm", L"None"},
    {L"ZADETipForm", L"label_content"},
    {L"UpdateToast", L"label_content"},
};

// Columns: 2052, 1038, 1041, 1042, other.
constexpr FormColumn kFormColumns[5] = {
    {{L"system_20", L"system_20", L"system_bold_20", L"system_bold_20", L"system_bold_20",
      L"system_20", L"system_20", L"system_20", L"system_18", L"system_20", L"system_20",
      L"system_28", L"system_20", L"system_bold_20", L"system_20"}},
    {{L"system_14", L"system_14", L"system_bold_18", L"system_bold_20", L"system_bold_20",
      L"system_20", L"system_20", L"system_20", L"system_18", L"system_20", L"system_20",
      L"system_26", L"system_18", L"system_bold_16", L"system_16"}},
    {{L"system_20", L"system_16", L"system_bold_20", L"system_bold_16", L"system_bold_16",
      L"system_bold_16", L"system_bold_16", L"system_bold_16", L"system_18", L"system_14",
      L"system_14", L"system_26", L"system_18", L"system_bold_16", L"system_16"}},
    {{L"system_20", L"system_18", L"system_bold_20", L"system_bold_20", L"system_bold_20",
      L"system_20", L"system_20", L"system_20", L"system_18", L"system_20", L"system_20",
      L"system_26", L"system_18", L"system_bold_16", L"system_16"}},
    {{L"system_20", L"system_16", L"system_bold_20", L"system_bold_20", L"system_bold_20",
      L"system_20", L"system_20", L"system_20", L"system_18", L"system_20", L"system_20",
      L"system_26", L"system_18", L"system_bold_16", L"system_16"}},
};

// Page table: rows 0 and 1 in every language, row 2 only in 2052 and
// "other"; rows 3 to 14 empty.
constexpr const wchar_t* kPageCaption[5] = {L"system_14", L"system_9", L"system_9", L"system_9",
                                            L"system_9"};
constexpr const wchar_t* kPageStart[5] = {L"system_16", L"system_12", L"system_12", L"system_12",
                                          L"system_12"};
constexpr const wchar_t* kPageBall[5] = {L"system_bold_12", nullptr, nullptr, nullptr,
                                         L"system_bold_8"};

struct Tables {
  FontOverride form[5][kFontOverrideRows];
  FontOverride page[5][kFontOverrideRows];

  Tables() {
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < kFontOverrideRows; ++r) {
        form[c][r] = {kFormRowNames[r][0], kFormRowNames[r][1], kFormColumns[c].fonts[r]};
      }
      page[c][0] = {L"mirror_type_select", L"label_share_desktop", kPageCaption[c]};
      page[c][1] = {L"mirror_type_select", L"desktopMirrorStart", kPageStart[c]};
      if (kPageBall[c]) page[c][2] = {L"ball", L"label_title1", kPageBall[c]};
    }
  }
};

Tables g_fontTables VZ_INIT_SHELL;

int ColumnFor(int32_t languageId) {
  switch (languageId) {
    case 2052: return 0;
    case 1038: return 1;
    case 1041: return 2;
    case 1042: return 3;
    default: return 4;
  }
}

}  // namespace

const FontOverride* g_formFontTable = g_fontTables.form[4];
const FontOverride* g_pageFontTable = g_fontTables.page[4];

const FontOverride* FormFontTableFor(int32_t languageId) {
  return g_fontTables.form[ColumnFor(languageId)];
}

const FontOverride* PageFontTableFor(int32_t languageId) {
  return g_fontTables.page[ColumnFor(languageId)];
}

void SelectFontTables(int32_t languageId) {
  g_formFontTable = FormFontTableFor(languageId);
  g_pageFontTable = PageFontTableFor(languageId);
}

// Set-up of frmFind: controls and their design geometry, Load, Resize,
// sorting by a clicked column, Cancel.
#include "search_dialog/frm_find.h"

#include "platform/attempt.h"
#include "platform/error.h"
#include "platform/variant.h"
#include "suite/barcode_record.h"
#include "ui_support/mdl_language.h"

namespace tolvane {
namespace {

constexpr double kClientWidth = 7170;
constexpr double kClientHeight = 4545;

// Smallest outer size; at it the client area is the design's.
constexpr double kMinOuterWidth = 7290;
constexpr double kMinOuterHeight = 4950;

constexpr double kInputLeft = 1080;
constexpr double kInputLeftEnglish = 1680;

// Distances that Resize keeps from the right and bottom edges.
constexpr double kButtonRightMargin = 1290;
constexpr double kFrameLeft = 120;
constexpr double kFrameTop = 1320;
constexpr double kFrameWidthMargin = 315;
constexpr double kFrameHeightMargin = 1415;
constexpr double kListLeft = 120;
constexpr double kListTop = 240;
constexpr double kListWidthMargin = 200;
constexpr double kListHeightMargin = 360;
constexpr double kColumnsWidthMargin = 435;

}  // namespace

frmFind::frmFind()
    : Form("frmFind", "条形码搜索", kClientWidth, kClientHeight),
      lblContent(*this, "lblContent"),
      txtbarCode(*this, "txtbarCode"),
      lblMatch(*this, "lblMatch"),
      cboMatch(*this, "cboMatch"),
      cmdOK(*this, "cmdOK"),
      cmdCancel(*this, "cmdCancel"),
      fraFind(*this, "fraFind"),
      lvwResult(*this, "lvwResult") {
  SetIcon(kIconSearch);
  lblContent.SetCaption("查找内容");
  lblContent.Move(240, 240, 840, 180);
  txtbarCode.Move(kInputLeft, 240, 2655, 300);
  txtbarCode.SetMaxLength(kBarcodeMaxChars);
  lblMatch.SetCaption("匹配方式");
  lblMatch.Move(240, 720, 840, 180);
  cboMatch.Move(kInputLeft, 720, 2655, 300);
  cmdOK.SetCaption("确定(&O)");
  cmdOK.Move(6000, 240, 1080, 315);
  cmdOK.SetDefault(true);
  cmdCancel.SetCaption("取消(&C)");
  cmdCancel.Move(6000, 720, 1080, 315);
  cmdCancel.SetCancel(true);
  fraFind.SetCaption("查找结果");
  fraFind.Move(kFrameLeft, kFrameTop, 6975, 3135);
  lvwResult.SetContainer(&fraFind);
  lvwResult.Move(kListLeft, kListTop, 6735, 2775);

  // Focus order; the labels and the frame come after, as they take no focus.
  Control* const focus_order[] = {&txtbarCode, &cboMatch,   &cmdOK,    &cmdCancel,
                                  &lvwResult,  &lblContent, &lblMatch, &fraFind};
  int tab_index = 0;
  for (Control* control : focus_order) control->SetTabIndex(tab_index++);

  cmdOK.on_click = [this] { cmdOK_Click(); };
  cmdCancel.on_click = [this] { cmdCancel_Click(); };
  lvwResult.on_column_click = [this](ColumnHeader& header) { lvwResult_ColumnClick(header); };
}

frmFind::~frmFind() = default;

void frmFind::OnLoad() {
  Attempt([&] { LoadFormTexts(*this); });

  Attempt([&] { lvwResult.AddColumnHeader(TranslateText("代码"), 1300); });
  Attempt([&] { lvwResult.AddColumnHeader(TranslateText("名称"), 1300); });
  Attempt([&] { lvwResult.AddColumnHeader(TranslateText("全名"), 1900); });
  Attempt([&] { lvwResult.AddColumnHeader(TranslateText("条形码"), 1800); });

  Attempt([&] { cboMatch.AddItem(TranslateText("完全匹配")); });
  Attempt([&] { cboMatch.AddItem(TranslateText("包含匹配")); });
  Attempt([&] { cboMatch.SetListIndex(kMatchExact); });

  // English labels are wider than the Chinese ones.
  Attempt([&] {
    if (DetectLanguage() == kLanguageEn) {
      txtbarCode.SetLeft(kInputLeftEnglish);
      cboMatch.SetLeft(kInputLeftEnglish);
    }
  });

  LoadFieldRights();
}

void frmFind::OnResize() {
  Attempt([&] {
    if (Width() < kMinOuterWidth) SetWidth(kMinOuterWidth);
  });
  Attempt([&] {
    if (Height() < kMinOuterHeight) SetHeight(kMinOuterHeight);
  });
  Attempt([&] { cmdOK.SetLeft(ClientWidth() - kButtonRightMargin); });
  Attempt([&] { cmdCancel.SetLeft(cmdOK.Left()); });
  Attempt([&] {
    fraFind.Move(kFrameLeft, kFrameTop, ClientWidth() - kFrameWidthMargin,
                 ClientHeight() - kFrameHeightMargin);
  });
  Attempt([&] {
    lvwResult.Move(kListLeft, kListTop, fraFind.Width() - kListWidthMargin,
                   fraFind.Height() - kListHeightMargin);
  });
  // The columns share the list's width: 20 %, 20 %, 30 % and 28.6 %,
  // unrounded, leaving room for the vertical scroll bar.
  const double w = lvwResult.Width() - kColumnsWidthMargin;
  Attempt([&] { lvwResult.SetColumnWidth(1, w / 5); });
  Attempt([&] { lvwResult.SetColumnWidth(2, lvwResult.Header(1).width); });
  Attempt([&] { lvwResult.SetColumnWidth(3, w * 0.3); });
  Attempt([&] { lvwResult.SetColumnWidth(4, w * 0.286); });
}

void frmFind::lvwResult_ColumnClick(ColumnHeader& header) {
  // The tag remembers the column's last order: 1 descending, 0 ascending,
  // empty before the first click.
  Attempt([&] {
    double last = 0;
    try {
      last = header.tag.ToDouble();
    } catch (const Error&) {
      last = 0;  // an empty or unreadable tag counts as ascending
    }
    header.tag = last == 0 ? int32_t{1} : int32_t{0};
  });
  Attempt([&] { lvwResult.SetSortKey(header.index - 1); });
  Attempt([&] { lvwResult.SetSortOrder(header.tag.ToLong()); });
  Attempt([&] { lvwResult.SetSorted(true); });
}

void frmFind::cmdCancel_Click() { Unload(); }

}  // namespace tolvane

// Set-up of frmFind: the design, the load step in simplified Chinese and in
// English, focus order, the layout on resize, sorting by a clicked column,
// and closing through the keyboard.
#include "search_dialog/frm_find.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/form.h"
#include "platform/headless_host.h"
#include "platform/keys.h"
#include "platform/object_registry.h"
#include "search_dialog/find_fixture.h"
#include "suite/prog_ids.h"
#include "suite/services.h"
#include "support/fresh_thread.h"

namespace tolvane::testing {
namespace {

// Left, top, width, height.
std::vector<double> Geometry(const Control& control) {
  return {control.Left(), control.Top(), control.Width(), control.Height()};
}

std::vector<std::string> HeaderTexts(const ListView& list) {
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= list.ColumnCount(); ++i) texts.push_back(list.Header(i).text);
  return texts;
}

std::vector<double> HeaderWidths(const ListView& list) {
  std::vector<double> widths;
  for (int32_t i = 1; i <= list.ColumnCount(); ++i) widths.push_back(list.Header(i).width);
  return widths;
}

TEST(frmFindDesign, ControlsCaptionsAndGeometry) {
  frmFind find;
  EXPECT_EQ(find.Name(), "frmFind");
  EXPECT_EQ(find.Caption(), "条形码搜索");
  EXPECT_DOUBLE_EQ(find.ClientWidth(), 7170);
  EXPECT_DOUBLE_EQ(find.ClientHeight(), 4545);

  struct Design {
    const Control& control;
    std::string caption;
    std::vector<double> geometry;
  };
  const std::vector<Design> design = {
      {find.lblContent, "查找内容", {240, 240, 840, 180}},
      {find.txtbarCode, "", {1080, 240, 2655, 300}},
      {find.lblMatch, "匹配方式", {240, 720, 840, 180}},
      {find.cboMatch, "", {1080, 720, 2655, 300}},
      {find.cmdOK, "确定(&O)", {6000, 240, 1080, 315}},
      {find.cmdCancel, "取消(&C)", {6000, 720, 1080, 315}},
      {find.fraFind, "查找结果", {120, 1320, 6975, 3135}},
      {find.lvwResult, "", {120, 240, 6735, 2775}},
  };
  for (const Design& d : design) {
    SCOPED_TRACE(d.control.Name());
    EXPECT_EQ(d.control.Caption(), d.caption);
    EXPECT_EQ(Geometry(d.control), d.geometry);
    EXPECT_EQ(d.control.Font(), FontSpec{});  // 宋体 9 point
  }
  EXPECT_EQ(find.txtbarCode.MaxLength(), 128);
  EXPECT_EQ(find.lvwResult.Container(), &find.fraFind);
  EXPECT_EQ(find.DefaultButton(), &find.cmdOK);
  EXPECT_EQ(find.CancelButton(), &find.cmdCancel);
}

TEST(frmFindDesign, LoadAddsColumnsAndMatchModes) {
  frmFind find;
  find.Load();
  EXPECT_EQ(HeaderTexts(find.lvwResult),
            (std::vector<std::string>{"代码", "名称", "全名", "条形码"}));
  EXPECT_EQ(HeaderWidths(find.lvwResult), (std::vector<double>{1300, 1300, 1900, 1800}));
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(find.lvwResult.Header(i).index, i);
    EXPECT_TRUE(find.lvwResult.Header(i).tag.IsEmpty());
  }
  EXPECT_FALSE(find.lvwResult.Sorted());
  EXPECT_EQ(find.cboMatch.Items(), (std::vector<std::string>{"完全匹配", "包含匹配"}));
  EXPECT_EQ(find.cboMatch.ListIndex(), kMatchExact);
  EXPECT_DOUBLE_EQ(find.txtbarCode.Left(), 1080);  // not English
  EXPECT_DOUBLE_EQ(find.cboMatch.Left(), 1080);
}

TEST_F(FindTest, FocusStartsInTheTextBoxAndTabsInDesignOrder) {
  std::vector<std::string> focus;
  auto note = [&focus](Form& form) { focus.push_back(form.ActiveControl()->Name()); };
  user.Do(note);
  for (int i = 0; i < 5; ++i) user.Key(kKeyTab).Do(note);
  // Shift+Tab walks the same order back, round past the first control.
  for (int i = 0; i < 2; ++i) user.Key(kKeyTab, kShiftMask).Do(note);
  Open();
  EXPECT_EQ(focus, (std::vector<std::string>{"txtbarCode", "cboMatch", "cmdOK", "cmdCancel",
                                             "lvwResult", "txtbarCode", "lvwResult",
                                             "cmdCancel"}));
}

// The services of an English client: the language, a string loader that
// marks what it translated, and a form loader that sets the window caption.
class EnglishLangInfo : public ILangInfo {
 public:
  std::string CurrentLanguage() override { return "en"; }
};

class MarkingResLoader : public IResLoader {
 public:
  void SetResDirectory(const std::string&) override {}
  void SetResFileBaseName(const std::string&) override {}
  void SetLanguageID(const std::string&) override {}
  std::string LoadString(const std::string& key) override { return "EN:" + key; }
};

class EmptyList : public IStringList {
 public:
  int32_t LBound() override { return 0; }
  int32_t UBound() override { return -1; }
  std::string Item(int32_t) override { return {}; }
};

class CaptionLoader : public IFormResLoader {
 public:
  Variant SetFrmFont(Form&, const std::string&) override { return Variant("done"); }
  std::shared_ptr<IStringList> LoadLorrinStrings(Form& form, const std::string& language_id,
                                                 const std::string&, const std::string&,
                                                 ObjectPtr&) override {
    if (form.Name() == "frmFind" && language_id == "en") form.SetCaption("Barcode search");
    return std::make_shared<EmptyList>();
  }
};

TEST(frmFindEnglish, MovesTheInputsAndTranslatesItsTexts) {
  RunOnFreshThread([] {  // the language is detected once per thread
    ScopedRegistration lang(kProgIdLangInfo, [] { return std::make_shared<EnglishLangInfo>(); });
    ScopedRegistration strings(kProgIdResLoader, [] { return std::make_shared<MarkingResLoader>(); });
    ScopedRegistration forms(kProgIdFormResLoader, [] { return std::make_shared<CaptionLoader>(); });
    ScriptedUser user;
    frmFind find;
    user.Press("cmdOK");  // with no text
    find.ShowModal();

    EXPECT_EQ(Geometry(find.txtbarCode), (std::vector<double>{1680, 240, 2655, 300}));
    EXPECT_EQ(Geometry(find.cboMatch), (std::vector<double>{1680, 720, 2655, 300}));
    EXPECT_DOUBLE_EQ(find.lblContent.Left(), 240);
    EXPECT_EQ(find.Caption(), "Barcode search");
    EXPECT_EQ(HeaderTexts(find.lvwResult),
              (std::vector<std::string>{"EN:代码", "EN:名称", "EN:全名", "EN:条形码"}));
    EXPECT_EQ(find.cboMatch.Items(), (std::vector<std::string>{"EN:完全匹配", "EN:包含匹配"}));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, "EN:查询内容不能为空!");
    EXPECT_EQ(user.MessageBoxes()[0].title, "EN:Arvenza提示");
  });
}

// cmdOK, cmdCancel, frame and list geometry, then the four column widths.
std::vector<double> Layout(const frmFind& find) {
  std::vector<double> layout = {find.cmdOK.Left(), find.cmdCancel.Left()};
  for (const Control* control : {static_cast<const Control*>(&find.fraFind),
                                 static_cast<const Control*>(&find.lvwResult)}) {
    for (double value : Geometry(*control)) layout.push_back(value);
  }
  for (double width : HeaderWidths(find.lvwResult)) layout.push_back(width);
  return layout;
}

void ExpectLayout(const frmFind& find, const std::vector<double>& expected) {
  const std::vector<double> actual = Layout(find);
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], 1e-6) << "value " << i;
  }
  // What Resize leaves alone.
  EXPECT_EQ(Geometry(find.cmdOK)[1], 240);
  EXPECT_EQ(Geometry(find.cmdCancel)[1], 720);
  EXPECT_DOUBLE_EQ(find.cmdOK.Width(), 1080);
  EXPECT_DOUBLE_EQ(find.cmdCancel.Height(), 315);
}

const std::vector<double> kMinimumLayout = {5880, 5880, 120, 1320, 6855, 3130, 120, 240,
                                            6655, 2770, 1244, 1244, 1866, 1778.92};
// 1000 twips wider: buttons 1000 to the right, columns by 200, 200, 300, 286.
const std::vector<double> kWiderLayout = {6880, 6880, 120, 1320, 7855, 3130, 120, 240,
                                          7655, 2770, 1444, 1444, 2166, 2064.92};

TEST_F(FindTest, ResizeKeepsTheMinimumSizeAndFitsTheControls) {
  auto at = [this](const char* step, double width, double height, std::vector<double> layout) {
    user.On<frmFind>([=](frmFind& find) {
      SCOPED_TRACE(step);
      EXPECT_DOUBLE_EQ(find.Width(), width);
      EXPECT_DOUBLE_EQ(find.Height(), height);
      ExpectLayout(find, layout);
    });
  };
  at("shown", 7290, 4950, kMinimumLayout);  // the design's client area
  user.Resize(5000, 3000);
  at("dragged smaller", 7290, 4950, kMinimumLayout);
  user.Resize(8290, 4000);
  at("wider, too low", 8290, 4950, kWiderLayout);
  user.Resize(8290, 5950);
  std::vector<double> taller = kWiderLayout;
  taller[5] += 1000;  // frame height
  taller[9] += 1000;  // list height
  at("wider and taller", 8290, 5950, taller);
  user.Minimize().Restore();
  at("minimized and restored", 8290, 5950, taller);
  Open();
  EXPECT_TRUE(user.ScriptDone());
}

TEST_F(FindTest, AColumnClickSortsDescendingThenAscendingEachColumnOnItsOwn) {
  auto expect_rows = [this](const char* step, Rows rows) {
    user.On<frmFind>([=](frmFind& find) {
      SCOPED_TRACE(step);
      EXPECT_EQ(RowsOf(find.lvwResult), rows);
    });
  };
  Search("\r\n", kMatchPartial);  // every barcode of the item class
  expect_rows("as they came", {kApple1, kBanana, kApple2, kCherry});
  user.ColumnClick("lvwResult", 2);
  expect_rows("names descending", {kCherry, kBanana, kApple1, kApple2});
  user.On<frmFind>([](frmFind& find) {
    EXPECT_EQ(find.lvwResult.Header(2).tag, Variant(int32_t{1}));
    EXPECT_EQ(find.lvwResult.SortKey(), 1);
    EXPECT_EQ(find.lvwResult.SortOrder(), kSortDescending);
    EXPECT_TRUE(find.lvwResult.Sorted());
  });
  user.ColumnClick("lvwResult", 2);
  expect_rows("names ascending", {kApple1, kApple2, kBanana, kCherry});
  user.ColumnClick("lvwResult", 1);
  expect_rows("codes descending", {kCherry, kBanana, kApple1, kApple2});
  user.On<frmFind>([](frmFind& find) {
    EXPECT_EQ(find.lvwResult.Header(1).tag, Variant(int32_t{1}));
    EXPECT_EQ(find.lvwResult.Header(2).tag, Variant(int32_t{0}));
  });
  user.ColumnClick("lvwResult", 2);  // its own toggle: ascending last time
  expect_rows("names descending again", {kCherry, kBanana, kApple1, kApple2});

  // Later searches arrive in the chosen order, each row whole.
  Search("690", kMatchPartial);
  expect_rows("a new search by name", {kBanana, kApple1, kApple2});
  user.ColumnClick("lvwResult", 3);
  user.ColumnClick("lvwResult", 3);
  Search("\r\n", kMatchPartial);
  expect_rows("a new search by full name", {kApple1, kApple2, kBanana, kCherry});
  user.ColumnClick("lvwResult", 4);
  Search("\r\n", kMatchPartial);
  expect_rows("a new search by barcode", {kCherry, kBanana, kApple2, kApple1});
  Open();
  EXPECT_TRUE(user.ScriptDone());
}

TEST_F(FindTest, ATagThatIsNoNumberCountsAsAscending) {
  Search("690", kMatchPartial);
  user.On<frmFind>([](frmFind& find) { find.lvwResult.Header(1).tag = Variant("sorted"); });
  user.ColumnClick("lvwResult", 1);
  user.On<frmFind>([](frmFind& find) {
    EXPECT_EQ(find.lvwResult.Header(1).tag, Variant(int32_t{1}));
    EXPECT_EQ(find.lvwResult.SortOrder(), kSortDescending);
    EXPECT_EQ(RowsOf(find.lvwResult), Rows({kBanana, kApple1, kApple2}));
  });
  Open();
  EXPECT_TRUE(user.ScriptDone());
}

TEST_F(FindTest, EscapeCancelAndTheCloseBoxCloseTheDialog) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUser&)> close;
  };
  const std::vector<Case> cases = {
      {"Escape in the text box", [](ScriptedUser& u) { u.Set("txtbarCode", "6901").Escape(); }},
      {"Escape on the list", [](ScriptedUser& u) { u.Key(kKeyTab).Key(kKeyTab).Key(kKeyTab).Key(kKeyTab).Escape(); }},
      {"Cancel", [](ScriptedUser& u) { u.Press("cmdCancel"); }},
      {"the close box", [](ScriptedUser& u) { u.Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser fresh_user;
    frmFind find;
    bool ran_after = false;
    c.close(fresh_user);
    fresh_user.Do([&](Form&) { ran_after = true; });
    find.ShowModal();
    EXPECT_FALSE(ran_after);  // the dialog was gone before the next action
    EXPECT_FALSE(find.IsLoaded());
    EXPECT_EQ(suite.CountCalls("SeachBarCode"), 0);
    const auto& events = fresh_user.Host().Events();
    ASSERT_FALSE(events.empty());
    const auto* closed = std::get_if<WindowRecord>(&events.back());
    ASSERT_NE(closed, nullptr);
    EXPECT_FALSE(closed->opened);
    EXPECT_FALSE(closed->forced);
  }
}

}  // namespace
}  // namespace tolvane::testing

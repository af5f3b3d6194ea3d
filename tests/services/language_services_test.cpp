// The shipped catalogues against the texts that the component looks up: every
// key and every designed window caption is translated in every language.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/object_registry.h"
#include "platform/resource_folder.h"
#include "platform/text.h"
#include "services/language_services.h"
#include "services/res_loader.h"
#include "suite/prog_ids.h"
#include "support/fresh_thread.h"
#include "support/language_fakes.h"
#include "ui_support/mdl_language.h"

namespace tolvane::services {
namespace {

using tolvane::testing::RunOnFreshThread;
using tolvane::testing::ScopedShareProps;

// Every text that the component passes through TranslateText.
const char* const kKeys[] = {
    "Arvenza提示",
    "序号",
    "条形码",
    "备注",
    "条码内容不可为空,该记录将不会被存储,请修改或删除该记录。",
    "条码含有不可见字符或控制字符,不能存储,请修改。",
    "数据已改变,是否存盘?",
    "条码:",
    "已存在，不可重复。",
    "代码",
    "名称",
    "全名",
    "完全匹配",
    "包含匹配",
    "查询内容不能为空!",
    "核算项目类别不存在!",
    "此{kind}条码的校验位应为{expected}，而不是{found}。",
    "溢出：条码窗口最多显示 {max} 个条码，而数据源中有 {found} 个；没有加载任何条码。",
    "溢出：条码窗口最多显示 {max} 个条码，而数据源中有更多；没有加载任何条码。",
    // Why a label cannot be made (labels/label_error.h).
    "FreeType 无法启动",
    "没有安装标签文字所用的字体（{family}）",
    "写入 {file} 时内存不足",
    "不生成 {width} x {height} 像素的图片；请选择较小的标签",
    "标签的宽度和高度必须大于 0 mm，而不是 {size}",
    "条码 {barcode} 作为 {symbology} 需要至少 {width} mm 宽的标签；此标签为 {size}",
    "标签太矮，核算项目的代码和名称下方放不下条码 {barcode}：{size}",
    "{size} 的标签放不进边距为 {margin} mm 的 {page} mm 页面",
    "空条码无法打印",
    "编码条码时内存不足",
    "条码 {barcode} 无法打印为 {symbology}：{reason}",
    "条码 {barcode} 无法打印为 {symbology}：第 {position} 个字符“{character}”不是 Latin-1 字符",
    "条码 {barcode} 无法打印为 {symbology}：字符太多",
    // The Qt front end's own (qt/qt_texts.h).
    "没有可打印的内容",
    "打印机或文件不接受这些页面",
    "设备拒绝了第 {page} 页",
    "无法完成这些页面",
    "无法写入 {file}：{reason}",
    "找不到文件：主题 {topic} 没有帮助页",
};

struct Caption {
  const char* context;
  const char* designed;
};
// The designed captions of the two windows, under their contexts.
const Caption kCaptions[] = {
    {"frmBarCode", "条形码管理"},      {"frmBarCode.cmdOK", "确定(&O)"},
    {"frmBarCode.cmdCancel", "取消(&C)"}, {"frmBarCode.cmdDelete", "删除(&D)"},
    {"frmBarCode.cmdFind", "查找(&F)"}, {"frmFind", "条形码搜索"},
    {"frmFind.cmdOK", "确定(&O)"},      {"frmFind.cmdCancel", "取消(&C)"},
    {"frmFind.fraFind", "查找结果"},    {"frmFind.lblContent", "查找内容"},
    {"frmFind.lblMatch", "匹配方式"},
};

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The access key of a caption: the character after '&', or 0.
char AccessKey(std::string_view caption) {
  const std::size_t amp = caption.find('&');
  return amp == std::string_view::npos || amp + 1 >= caption.size() ? 0 : caption[amp + 1];
}

TEST(Catalogues, TranslateEveryKeyAndCaption) {
  for (const char* language : {"en", "cht"}) {
    SCOPED_TRACE(language);
    std::shared_ptr<const Catalogue> catalogue =
        LoadCatalogue(ResourceFolder(), "PlimsyBase", language);
    const bool english = std::string(language) == "en";
    for (const char* key : kKeys) {
      SCOPED_TRACE(key);
      std::optional<std::string_view> text = catalogue->Find("", key);
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(TrimSpaces(*text).empty());
      if (english) {
        EXPECT_TRUE(IsAscii(*text)) << *text;
      }
    }
    for (const Caption& caption : kCaptions) {
      SCOPED_TRACE(caption.context);
      std::optional<std::string_view> text = catalogue->Find(caption.context, caption.designed);
      ASSERT_TRUE(text.has_value());
      EXPECT_FALSE(text->empty());
      if (english) {
        EXPECT_TRUE(IsAscii(*text)) << *text;
      }
      // The access key survives: the same letter (English may move it within the word).
      const char key = AccessKey(caption.designed);
      if (key != 0) {
        EXPECT_EQ(std::count(text->begin(), text->end(), '&'), 1) << *text;
        EXPECT_EQ(std::toupper(AccessKey(*text)), key) << *text;
      }
    }
  }
}

TEST(Catalogues, ComposedMessagesReadWellInEnglish) {
  RunOnFreshThread([](HeadlessHost&) {
    ScopedShareProps props("lang=en");
    RegisterLanguageServices();
    // The label ends in the space that parts it from the row number.
    EXPECT_EQ(TranslateText("序号") + "3" +
                  TranslateText("条码内容不可为空,该记录将不会被存储,请修改或删除该记录。"),
              "No. 3: the barcode must not be empty. This record will not be saved; please "
              "correct or delete it.");
    EXPECT_EQ(TranslateText("条码:") + "6901234567892" + TranslateText("已存在，不可重复。"),
              "Barcode 6901234567892 already exists and cannot be used again.");
    EXPECT_EQ(TranslateText("  数据已改变,是否存盘? "),
              "  The data has changed. Do you want to save it? ");
    EXPECT_EQ(TranslateText("条形码"), "Barcode");
    EXPECT_EQ(TranslateText("此{kind}条码的校验位应为{expected}，而不是{found}。"),
              "The check digit of this {kind} code should be {expected}, not {found}.");
    // Notices end in a full stop: English keeps the exclamation mark for
    // exclamations, and neither of these is one.
    EXPECT_EQ(TranslateText("查询内容不能为空!"), "Please enter the text to search for.");
    EXPECT_EQ(TranslateText("核算项目类别不存在!"), "The item class does not exist.");
  });
  for (const char* prog_id : {kProgIdLangInfo, kProgIdResLoader, kProgIdFormResLoader}) {
    ObjectRegistry::Instance().Unregister(prog_id);
  }
}

TEST(RegisterLanguageServices, RegistersTheThreeServices) {
  RegisterLanguageServices();
  EXPECT_NE(CreateObject<ILangInfo>(kProgIdLangInfo), nullptr);
  EXPECT_NE(CreateObject<IResLoader>("tiplow.loader"), nullptr);
  auto first = CreateObject<IFormResLoader>(kProgIdFormResLoader);
  auto second = CreateObject<IFormResLoader>(kProgIdFormResLoader);
  EXPECT_NE(first, second);  // a new object for every creation
  for (const char* prog_id : {kProgIdLangInfo, kProgIdResLoader, kProgIdFormResLoader}) {
    ObjectRegistry::Instance().Unregister(prog_id);
  }
}

}  // namespace
}  // namespace tolvane::services

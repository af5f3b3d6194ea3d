#include "qt/font_map.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <array>
#include <map>
#include <string_view>

namespace tolvane {
namespace {

constexpr const char* kSimplifiedCjk = "Noto Sans CJK SC";
constexpr const char* kSimplifiedCjkSerif = "Noto Serif CJK SC";
constexpr const char* kTraditionalCjk = "Noto Sans CJK TC";
constexpr const char* kTraditionalCjkSerif = "Noto Serif CJK TC";
constexpr const char* kLatin = "Noto Sans";
constexpr const char* kLatinFallback = "DejaVu Sans";

// Families of simplified-Chinese and traditional-Chinese windows, by the
// names a Chinese client writes them.
constexpr std::array<std::string_view, 12> kSimplifiedFamilies = {
    "宋体",     "新宋体",          "SimSun", "NSimSun", "黑体",     "SimHei",
    "微软雅黑", "Microsoft YaHei", "仿宋",   "楷体",    "FangSong", "KaiTi"};
constexpr std::array<std::string_view, 8> kTraditionalFamilies = {
    "新細明體",           "細明體", "PMingLiU", "MingLiU", "微軟正黑體",
    "Microsoft JhengHei", "標楷體", "DFKai-SB"};

template <std::size_t N>
bool IsOneOf(const std::string& family, const std::array<std::string_view, N>& names) {
  for (std::string_view name : names) {
    if (QString::fromStdString(family).compare(QString::fromUtf8(name.data(), name.size()),
                                               Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// `installed`: the font database's families, asked once per font (the
// list is built anew on every call).
void AddIfInstalled(QStringList& list, const QStringList& installed, const QString& family) {
  if (installed.contains(family, Qt::CaseInsensitive) &&
      !list.contains(family, Qt::CaseInsensitive)) {
    list << family;
  }
}

QStringList FindInstalledFamilies(const std::string& family) {
  const QString requested = QString::fromStdString(family);
  const QStringList installed = QFontDatabase::families();
  QStringList out;
  const bool traditional = IsOneOf(family, kTraditionalFamilies) ||
                           requested.contains(QLatin1String(" TC")) ||
                           requested.contains(QLatin1String(" HK"));
  if (IsOneOf(family, kSimplifiedFamilies)) {
    AddIfInstalled(out, installed, kSimplifiedCjk);
    AddIfInstalled(out, installed, kSimplifiedCjkSerif);
  } else if (IsOneOf(family, kTraditionalFamilies)) {
    AddIfInstalled(out, installed, kTraditionalCjk);
    AddIfInstalled(out, installed, kTraditionalCjkSerif);
  } else {
    AddIfInstalled(out, installed, requested);
    if (out.isEmpty()) {
      // A Latin family that is not installed here.
      AddIfInstalled(out, installed, kLatin);
      AddIfInstalled(out, installed, kLatinFallback);
    }
  }
  // Texts that the first family has no glyphs for (Chinese item names in an
  // English window) take the CJK family of the window's script.
  AddIfInstalled(out, installed, traditional ? kTraditionalCjk : kSimplifiedCjk);
  if (out.isEmpty()) out << requested;
  return out;
}

// What each family asked for maps to, for the application that asked: the
// font database builds its list of families anew on every question, and a
// window asks for the font of every control each time it is shown. The
// answers go when the installed fonts change, and with the application.
class KnownFamilies {
 public:
  QStringList For(const std::string& family) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != app_) {
      families_.clear();
      app_ = app;
      if (app) {
        QObject::connect(app, &QGuiApplication::fontDatabaseChanged, app,
                         [this] { families_.clear(); });
      }
    }
    if (!app) return FindInstalledFamilies(family);
    auto found = families_.find(family);
    if (found == families_.end()) {
      found = families_.emplace(family, FindInstalledFamilies(family)).first;
    }
    return found->second;
  }

 private:
  QPointer<QGuiApplication> app_;
  std::map<std::string, QStringList> families_;
};

}  // namespace

QStringList InstalledFamiliesFor(const std::string& family) {
  // Asked on the application's thread only (font_map.h).
  static KnownFamilies known;
  return known.For(family);
}

QFont QtFontFor(const FontSpec& spec) {
  QFont font;
  font.setFamilies(InstalledFamiliesFor(spec.name));
  if (spec.size > 0) font.setPointSizeF(spec.size);
  font.setBold(spec.bold);
  return font;
}

QFont QtFontForLanguage(const std::string& language_id) {
  FontSpec spec;
  if (language_id == "cht") {
    spec.name = kTraditionalCjk;
  } else if (language_id == "en") {
    spec.name = kLatin;
  } else {
    spec.name = "宋体";
  }
  return QtFontFor(spec);
}

}  // namespace tolvane

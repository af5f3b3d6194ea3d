// language_fakes.h
//
// Fakes for the tests of the language module and the language services:
// in-memory language, resource and form-resource services whose behaviour a
// test sets through a shared state, a property string, an environment
// variable set for a scope, and small windows named like the product's. The
// module's caches are per thread: run each body with RunOnFreshThread
// (fresh_thread.h).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/control.h"
#include "platform/error.h"
#include "platform/form.h"
#include "platform/object_registry.h"
#include "platform/variant.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::testing {

// Sets (or, with nothing, unsets) an environment variable for the life of
// the scope and puts the earlier value back.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> previous_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, in.gcount());
  return bytes;
}

inline Error ServiceError(const std::string& description) {
  return Error(1001, "FakeService", description);
}

// "Ambry.LangInfo": answers `language`, or raises when it is not set.
struct LangInfoState {
  std::optional<std::string> language;
  int reads = 0;
};

class FakeLangInfo : public ILangInfo {
 public:
  explicit FakeLangInfo(std::shared_ptr<LangInfoState> state) : state_(std::move(state)) {}
  std::string CurrentLanguage() override {
    ++state_->reads;
    if (!state_->language) throw ServiceError("no language information");
    return *state_->language;
  }

 private:
  std::shared_ptr<LangInfoState> state_;
};

// Registers a FakeLangInfo answering `language` (nothing: it raises).
class ScopedLangInfo {
 public:
  explicit ScopedLangInfo(std::optional<std::string> language)
      : state_(std::make_shared<LangInfoState>()),
        registration_(kProgIdLangInfo, [state = state_] {
          return std::make_shared<FakeLangInfo>(state);
        }) {
    state_->language = std::move(language);
  }
  LangInfoState& State() { return *state_; }

 private:
  std::shared_ptr<LangInfoState> state_;
  ScopedRegistration registration_;
};

// "Tiplow.Loader": a table of translations (per language id) and keys that
// raise; every call is recorded in order.
struct ResLoaderState {
  std::map<std::string, std::map<std::string, std::string>> translations;  // language -> key -> text
  std::set<std::string> failing_keys;
  int creations = 0;
  int failing_creations = 0;  // the next this many creations raise
  std::vector<std::string> calls;  // "ResDirectory=", "LanguageID=en", "LoadString=序号", ...
};

class FakeResLoader : public IResLoader {
 public:
  explicit FakeResLoader(std::shared_ptr<ResLoaderState> state) : state_(std::move(state)) {}
  void SetResDirectory(const std::string& directory) override {
    state_->calls.push_back("ResDirectory=" + directory);
  }
  void SetResFileBaseName(const std::string& base_name) override {
    state_->calls.push_back("ResFileBaseName=" + base_name);
  }
  void SetLanguageID(const std::string& language_id) override {
    state_->calls.push_back("LanguageID=" + language_id);
    language_ = language_id;
  }
  std::string LoadString(const std::string& key) override {
    state_->calls.push_back("LoadString=" + key);
    if (state_->failing_keys.count(key)) throw ServiceError("cannot load " + key);
    auto& table = state_->translations[language_];
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
  }

 private:
  std::shared_ptr<ResLoaderState> state_;
  std::string language_;
};

class ScopedResLoader {
 public:
  ScopedResLoader()
      : state_(std::make_shared<ResLoaderState>()),
        registration_(kProgIdResLoader, [state = state_]() -> ObjectPtr {
          if (state->failing_creations > 0) {
            --state->failing_creations;
            throw Error(kErrCannotCreateObject, "FakeService", "cannot create the loader");
          }
          ++state->creations;
          return std::make_shared<FakeResLoader>(state);
        }) {}
  ResLoaderState& State() { return *state_; }

 private:
  std::shared_ptr<ResLoaderState> state_;
  ScopedRegistration registration_;
};

// The list a form-resource loader answers, with bounds of the test's choice.
// Reads of the bounds are recorded in order.
class FakeStringList : public IStringList {
 public:
  FakeStringList(int32_t lower, int32_t upper, std::map<int32_t, std::string> items,
                 std::vector<std::string>* reads = nullptr)
      : lower_(lower), upper_(upper), items_(std::move(items)), reads_(reads) {}
  int32_t LBound() override {
    if (reads_) reads_->push_back("LBound");
    return lower_;
  }
  int32_t UBound() override {
    if (reads_) reads_->push_back("UBound");
    return upper_;
  }
  std::string Item(int32_t index) override {
    auto it = items_.find(index);
    if (it == items_.end()) throw Error(kErrSubscriptOutOfRange, "FakeList", "Subscript out of range");
    return it->second;
  }

 private:
  int32_t lower_;
  int32_t upper_;
  std::map<int32_t, std::string> items_;
  std::vector<std::string>* reads_;
};

// "Lorrin.LorrinLoader": records its calls, answers `list`, raises on demand.
struct FormResLoaderState {
  std::shared_ptr<IStringList> list;
  Variant font_answer = Variant("font set");
  bool font_fails = false;
  bool strings_fail = false;
  int creations = 0;
  std::vector<std::string> calls;  // "SetFrmFont frmBarCode chs", "LoadLorrinStrings frmBarCode chs  PlimsyBase nothing"
};

class FakeFormResLoader : public IFormResLoader {
 public:
  explicit FakeFormResLoader(std::shared_ptr<FormResLoaderState> state)
      : state_(std::move(state)) {}
  Variant SetFrmFont(Form& form, const std::string& language_id) override {
    state_->calls.push_back("SetFrmFont " + form.Name() + " " + language_id);
    if (state_->font_fails) throw ServiceError("no fonts");
    return state_->font_answer;
  }
  std::shared_ptr<IStringList> LoadLorrinStrings(Form& form, const std::string& language_id,
                                                 const std::string& res_directory,
                                                 const std::string& res_base_name,
                                                 ObjectPtr& extra) override {
    state_->calls.push_back("LoadLorrinStrings " + form.Name() + " " + language_id + " [" +
                            res_directory + "] " + res_base_name + " " +
                            (extra ? "object" : "nothing"));
    if (state_->strings_fail) throw ServiceError("no strings");
    return state_->list;
  }

 private:
  std::shared_ptr<FormResLoaderState> state_;
};

class ScopedFormResLoader {
 public:
  ScopedFormResLoader()
      : state_(std::make_shared<FormResLoaderState>()),
        registration_(kProgIdFormResLoader, [state = state_] {
          ++state->creations;
          return std::make_shared<FakeFormResLoader>(state);
        }) {}
  FormResLoaderState& State() { return *state_; }

 private:
  std::shared_ptr<FormResLoaderState> state_;
  ScopedRegistration registration_;
};

// "Caddel.ShareProps": answers `props` as the property string.
class FakeShareProps : public ISharedProps {
 public:
  explicit FakeShareProps(std::string props) : props_(std::move(props)) {}
  Variant GetProperty(int32_t& process_id, std::string& name) override {
    (void)process_id;
    if (name != "PropsString") return Variant();
    return Variant(props_);
  }
  void SetProperty(int32_t, const std::string&, Variant) override {}

 private:
  std::string props_;
};

class ScopedShareProps {
 public:
  explicit ScopedShareProps(std::string props)
      : registration_(kProgIdShareProps, [props = std::move(props)] {
          return std::make_shared<FakeShareProps>(props);
        }) {}

 private:
  ScopedRegistration registration_;
};

// Small windows with the names and designed captions of the product's.
class BarCodeWindow : public Form {
 public:
  BarCodeWindow()
      : Form("frmBarCode", "条形码管理", 7000, 4500),
        cmdOK(*this, "cmdOK"),
        cmdCancel(*this, "cmdCancel"),
        cmdDelete(*this, "cmdDelete"),
        cmdFind(*this, "cmdFind") {
    cmdOK.SetCaption("确定(&O)");
    cmdCancel.SetCaption("取消(&C)");
    cmdDelete.SetCaption("删除(&D)");
    cmdFind.SetCaption("查找(&F)");
  }
  Button cmdOK;
  Button cmdCancel;
  Button cmdDelete;
  Button cmdFind;
};

class FindWindow : public Form {
 public:
  FindWindow()
      : Form("frmFind", "条形码搜索", 6500, 5000),
        cmdOK(*this, "cmdOK"),
        cmdCancel(*this, "cmdCancel"),
        fraFind(*this, "fraFind"),
        lblContent(*this, "lblContent"),
        lblMatch(*this, "lblMatch"),
        txtbarCode(*this, "txtbarCode") {
    cmdOK.SetCaption("确定(&O)");
    cmdCancel.SetCaption("取消(&C)");
    fraFind.SetCaption("查找结果");
    lblContent.SetCaption("查找内容");
    lblMatch.SetCaption("匹配方式");
  }
  Button cmdOK;
  Button cmdCancel;
  Frame fraFind;
  Label lblContent;
  Label lblMatch;
  TextBox txtbarCode;
};

// Every object of `form` as "name=caption", window first.
inline std::vector<std::string> Captions(const Form& form) {
  std::vector<std::string> out{form.Name() + "=" + form.Caption()};
  for (const Control* control : form.Controls()) {
    out.push_back(control->Name() + "=" + control->Caption());
  }
  return out;
}

}  // namespace tolvane::testing

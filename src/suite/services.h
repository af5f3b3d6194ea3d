// services.h
//
// The C++ interfaces of the suite's outside components, one per component.
// Call sites create them by ProgID (prog_ids.h) with CreateObject<T>, call
// them and drop them. Arguments are in the order the components define;
// by-reference arguments are references, which the component may change.
// Every method may raise an Error; what each caller relies on is written
// beside it. Implementations: src/services (real) and tests/support (fakes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/object.h"
#include "platform/record_dict.h"
#include "platform/record_vector.h"
#include "platform/recordset.h"
#include "platform/variant.h"

namespace tolvane {

class Form;

// "Sarnix.clsServerBarCodeInfo": reading barcodes.
class IBarcodeInfo : public Object {
 public:
  // The item's barcodes, fields "FBarCode", "FRemark", "FID", in `order`
  // ("0" ascending or "1" descending, then a field name: "0FBarCode").
  virtual std::shared_ptr<Recordset> GetIDSet(const std::string& props, int32_t& type_id,
                                              int32_t& item_id, std::string& order) = 0;
  // All barcodes that `filter` (a WHERE clause) admits, same fields.
  virtual std::shared_ptr<Recordset> GetAllIDSet(const std::string& props, std::string& filter,
                                                 std::string& order) = 0;
  // Barcodes that `filter` selects, with the owning item: fields "FNumber",
  // "FName", "FFullName", "FBarCode". Empty when nothing matches.
  virtual std::shared_ptr<Recordset> SeachBarCode(const std::string& props,
                                                  std::string& filter) = 0;
  // The item that owns `barcode` in the item class, as an object, or nothing.
  virtual Variant GetItemID(const std::string& props, int32_t& type_id,
                            std::string& barcode) = 0;
  // Converted to Boolean: True when a barcode may be stored more than once.
  virtual Variant getisrepeated(const std::string& props) = 0;
  // Tolvane's own options beside it, each converted to Boolean:
  // True when a barcode of 8, 12, 13 or 14 digits with a wrong check digit
  // is refused on save (else it is stored, and a wrong check digit is only
  // a hint).
  virtual Variant GetCheckDigitsRequired(const std::string& props) = 0;
  // True when equivalent GTINs (a UPC-A code and the same code as EAN-13
  // or GTIN-14 with leading zeros) count as one barcode for uniqueness and
  // lookup.
  virtual Variant GetGtinEquivalence(const std::string& props) = 0;
};

// "Sarnix.clsServerBarCodeUpdate": storing barcodes.
class IBarcodeUpdate : public Object {
 public:
  // Stores a change set (records with "Mode" "0" new, "2" changed, "3"
  // deleted). True when all changes were stored. May replace `changes`.
  virtual Variant saveIDs(const std::string& props, std::shared_ptr<RecordVector>& changes) = 0;
  // Deletes every barcode of the item. The answer is not used by callers.
  virtual Variant DeleteIDs(const std::string& props, int32_t& type_id, int32_t& item_id) = 0;
};

// "Olmet.ItemInfo": read-only queries over the items.
class IItemInfo : public Object {
 public:
  // The rows of `sql`, or nothing. Callers test only for a first row.
  virtual std::shared_ptr<Recordset> GetAnyRecordset(std::string props, std::string sql) = 0;
};

// The field rights of an item class: the dictionary behind its properties.
class IPropertyDictionary : public Object {
 public:
  // The value stored under `name`, or `default_value` when there is none.
  // Under "FieldRight": a RecordDict with "FNumberAccess" and "FNameAccess".
  virtual Variant GetValue(const std::string& name, const Variant& default_value) = 0;
};

class IItemClassProperties : public Object {
 public:
  virtual std::shared_ptr<IPropertyDictionary> Dictionary() = 0;
};

class IItemClass : public Object {
 public:
  virtual void Refresh() = 0;
  virtual std::shared_ptr<IItemClassProperties> Properties() = 0;
};

// "Bratch.GLData": the ledger-view data.
class IGLData : public Object {
 public:
  // The item class, or nothing when it does not exist.
  virtual std::shared_ptr<IItemClass> GetItemClass(int32_t& type_id) = 0;
};

// "Pruvel.Zent": reports an error to the user in the suite's standard way.
class IErrorFramework : public Object {
 public:
  virtual void HandleError(Error error) = 0;
};

// "Caddel.ShareProps": properties kept per process id.
class ISharedProps : public Object {
 public:
  // The value (a plain value or an object) stored for the process.
  virtual Variant GetProperty(int32_t& process_id, std::string& name) = 0;
  // Stores a value for the process; hosts call this to set up a session.
  virtual void SetProperty(int32_t process_id, const std::string& name, Variant value) = 0;
};

// "Hesk.ClsCHMHelp": the suite's help.
class IHelp : public Object {
 public:
  virtual Variant ShowHELP(int32_t& help_id, int16_t reserved, std::string& arg3, int32_t& arg4,
                           std::string& arg5, int32_t& arg6) = 0;
};

// "Ambry.LangInfo": the client's language.
class ILangInfo : public Object {
 public:
  // "chs", "cht", "en", or anything else (read as simplified Chinese).
  virtual std::string CurrentLanguage() = 0;
};

// The base name of the translation resources that the component passes to
// both loaders, and under which the services and the host program find
// their own texts.
inline constexpr const char* kResFileBaseName = "PlimsyBase";

// "Tiplow.Loader": translated strings.
class IResLoader : public Object {
 public:
  virtual void SetResDirectory(const std::string& directory) = 0;
  virtual void SetResFileBaseName(const std::string& base_name) = 0;
  virtual void SetLanguageID(const std::string& language_id) = 0;
  // The text stored for `key` in the language last set.
  virtual std::string LoadString(const std::string& key) = 0;
};

// The list that the form-resource loader answers.
class IStringList : public Object {
 public:
  virtual int32_t LBound() = 0;
  virtual int32_t UBound() = 0;
  virtual std::string Item(int32_t index) = 0;
};

// "Lorrin.LorrinLoader": captions and fonts of a window for a language.
class IFormResLoader : public Object {
 public:
  virtual Variant SetFrmFont(Form& form, const std::string& language_id) = 0;
  virtual std::shared_ptr<IStringList> LoadLorrinStrings(Form& form,
                                                         const std::string& language_id,
                                                         const std::string& res_directory,
                                                         const std::string& res_base_name,
                                                         ObjectPtr& extra) = 0;
};

}  // namespace tolvane

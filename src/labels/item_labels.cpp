/*
 * Reads an item's code and name with a query, masks what the user's rights hide, and copies the
 * result onto one label per barcode. LabelsOf does no masking itself and relies on the caption it
 * is given.
 */
#include "labels/item_labels.h"

#include <memory>

#include "platform/object_registry.h"
#include "platform/recordset.h"
#include "suite/field_rights.h"
#include "suite/mmts.h"
#include "suite/prog_ids.h"
#include "suite/services.h"

namespace tolvane::labels {
namespace {

std::string FieldText(const Variant& value) {
  // Null and empty database values become blank text.
  if (value.IsNull() || value.IsEmpty()) return "";
  return value.ToText();
}

}  // namespace

ItemCaption ReadItemCaption(int32_t type_id, int32_t item_id) {
  ItemCaption caption;
  {
    auto item_info = CreateObject<IItemInfo>(kProgIdItemInfo);
    // Both values are numbers, never text a user typed.
    std::shared_ptr<Recordset> rows = item_info->GetAnyRecordset(
        GetPropsString(), "select FNumber, FName from t_Item where FItemClassID =" +
                              std::to_string(type_id) + " and FItemID =" + std::to_string(item_id));
    // An unknown item leaves found false and both texts empty, and the rights are not read.
    if (!rows || rows->Eof()) return caption;
    caption.found = true;
    caption.code = FieldText(rows->Field("FNumber"));
    caption.name = FieldText(rows->Field("FName"));
  }
  const FieldRights rights = ReadFieldRights(type_id);
  // Masking replaces an empty field too, so a blank value can't be told from a hidden one.
  if (!rights.number_visible) caption.code = kMaskedFieldText;
  if (!rights.name_visible) caption.name = kMaskedFieldText;
  return caption;
}

std::vector<BarcodeLabel> LabelsOf(const ItemCaption& caption,
                                   const std::vector<std::string>& barcodes) {
  std::vector<BarcodeLabel> labels;
  labels.reserve(barcodes.size());
  for (const std::string& barcode : barcodes) {
    labels.push_back({barcode, caption.code, caption.name});
  }
  return labels;
}

}  // namespace tolvane::labels

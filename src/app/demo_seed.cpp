/*
 * Builds a small fixed catalogue in memory and writes it into a store once. MakeDemoData touches
 * no store. SeedDemo looks for item class 105 first, turns repeats off, and then writes the data
 * in two passes split by item class: materials and fixed assets together with the users and their
 * rights, then packaging. Within a pass the item classes go in before their items, and the items
 * before their barcodes.
 */
#include "app/demo_seed.h"

#include "suite/field_rights.h"
#include "suite/gtin.h"

namespace tolvane::app {
namespace {

constexpr int32_t kAllRights = 0x7FFFF;
// Clears just the view right, so a user with this mask keeps the remaining rights on a field whose
// content is hidden from them.
constexpr int32_t kAllButView = kAllRights & ~kFieldViewRight;
constexpr int32_t kCheckerId = 16394;

}  // namespace

DemoData MakeDemoData() {
  DemoData data;
  data.item_classes = {
      {kDemoMaterials, "4", "物料"},
      {kDemoFixedAssets, "8", "固定资产"},
      {kDemoPackaging, "105", "包装物"},
  };
  auto item = [](int32_t type, int32_t id, const char* number, const char* name,
                 const char* full_name) {
    services::ItemRecord record;
    record.item_class_id = type;
    record.item_id = id;
    record.number = number;
    record.name = name;
    record.full_name = full_name;
    return record;
  };
  data.items = {
      item(kDemoMaterials, kDemoCola, "01.001", "可口可乐 500ml", "饮料_碳酸饮料_可口可乐 500ml"),
      item(kDemoMaterials, 1002, "01.002", "农夫山泉 550ml", "饮料_饮用水_农夫山泉 550ml"),
      item(kDemoMaterials, 1003, "01.003", "Dove Milk Chocolate 43g",
           "Confectionery_Chocolate_Dove Milk Chocolate 43g"),
      item(kDemoMaterials, 1004, "02.001", "得力 A4 复印纸", "办公用品_纸张_得力 A4 复印纸 70g 500张"),
      item(kDemoMaterials, kDemoStapler, "02.002", "Stapler No.10",
           "Office supplies_Staplers_Stapler No.10"),
      item(kDemoMaterials, kDemoBolt, "03.001", "内六角螺栓 M6×20",
           "五金_紧固件_内六角螺栓 M6×20 304不锈钢"),
      item(kDemoMaterials, kDemoNut, "03.002", "Hex Nut M6", "Hardware_Fasteners_Hex Nut M6 zinc plated"),
      item(kDemoFixedAssets, 8001, "FA.0001", "笔记本电脑 ThinkPad X1",
           "电子设备_笔记本电脑_ThinkPad X1 Carbon"),
      item(kDemoFixedAssets, 8002, "FA.0002", "Forklift CPD15", "Vehicles_Forklifts_Electric forklift CPD15"),
      item(kDemoPackaging, 105001, "P.001", "五层瓦楞纸箱 大号", "包装物_纸箱_五层瓦楞纸箱 600×400×400"),
      item(kDemoPackaging, 105002, "P.002", "Wooden Pallet 1200×1000",
           "Packaging_Pallets_Wooden Pallet 1200×1000"),
  };
  // Both indexes are positions in the list above: 4 is the stapler and 5 the bolt. Inserting or
  // reordering items before them would move the deleted and checked marks away from kDemoStapler
  // and kDemoBolt.
  data.items[4].deleted = true;
  data.items[5].checker_id = kCheckerId;
  auto barcode = [](int32_t type, int32_t id, std::string code, const char* remark) {
    return services::BarcodeRow{type, id, std::move(code), std::string(remark)};
  };
  data.barcodes = {
      barcode(kDemoMaterials, kDemoCola, WithGtinCheckDigit("690123456789"), "单瓶"),
      barcode(kDemoMaterials, kDemoCola, WithGtinCheckDigit("690123456790"), "12瓶装 箱码"),
      barcode(kDemoMaterials, 1002, WithGtinCheckDigit("693456789012"), "单瓶"),
      barcode(kDemoMaterials, 1003, WithGtinCheckDigit("400041702004"), "imported, retail unit"),
      barcode(kDemoMaterials, 1004, WithGtinCheckDigit("692000012345"), "包"),
      barcode(kDemoMaterials, 1004, "WH-02-0001", "仓库内部码 internal"),
      barcode(kDemoMaterials, kDemoStapler, WithGtinCheckDigit("695000000001"), "停用 discontinued"),
      barcode(kDemoMaterials, kDemoBolt, WithGtinCheckDigit("696000000123"), "100只/盒"),
      barcode(kDemoMaterials, kDemoBolt, WithGtinCheckDigit("200001006001"), "店内码 in-store"),
      barcode(kDemoFixedAssets, 8001, "FA-0001", "资产标签 asset tag"),
      barcode(kDemoFixedAssets, 8002, "FA-0002", "asset tag"),
      barcode(kDemoPackaging, 105001, WithGtinCheckDigit("690999000011"), ""),
      barcode(kDemoPackaging, 105002, "PLT-1200-0001", "returnable"),
  };
  return data;
}

bool SeedDemo(services::BarcodeStore& store) {
  // A run that failed in the first pass has not stored this class, so a later call gets past this
  // test and writes the data again from the start.
  if (store.FindItemClass(kDemoPackaging)) return false;
  DemoData data = MakeDemoData();
  // First, so that a store whose repeats cannot be switched off (it holds
  // repeated barcodes) is refused before anything of the demo is added.
  store.SetRepeatsAllowed(false);
  // Item class 105 goes in last: it is what marks a store as seeded.
  for (bool packaging : {false, true}) {
    // True when the type belongs to the current pass: type 4 gives false == false in the first
    // pass and false == true in the second, type 105 the reverse.
    auto in_part = [packaging](int32_t type) { return (type == kDemoPackaging) == packaging; };
    std::vector<services::ItemRecord> items;
    std::vector<services::BarcodeRow> barcodes;
    for (const services::ItemClassRecord& item_class : data.item_classes) {
      if (in_part(item_class.item_class_id)) store.PutItemClass(item_class);
    }
    for (const services::ItemRecord& item : data.items) {
      if (in_part(item.item_class_id)) items.push_back(item);
    }
    for (const services::BarcodeRow& row : data.barcodes) {
      if (in_part(row.type_id)) barcodes.push_back(row);
    }
    store.PutItems(items);
    // Users and rights belong to the first pass, so that they are in place before class 105 marks
    // the store as seeded.
    if (!packaging) {
      for (const char* user : {"zhang", "li", "wang"}) store.AddUser(user);
      for (int32_t type : {kDemoMaterials, kDemoFixedAssets}) {
        // The first mask governs the item code and the second the names, so li loses sight of the
        // code and wang of the names; zhang gets no entry.
        store.SetFieldRights("li", type, services::FieldRights{kAllButView, kAllRights});
        store.SetFieldRights("wang", type, services::FieldRights{kAllRights, kAllButView});
      }
    }
    store.ImportBarcodes(barcodes);
  }
  return true;
}

}  // namespace tolvane::app

// demo_seed.h
//
// The demo data that `tolvane init --demo` puts into a store: three item
// classes (materials 4, fixed assets 8, and packaging 105, for which no user
// has field rights set), items with codes, names and full names in Chinese
// and English, EAN-13 barcodes with valid check digits and internal codes,
// one deleted and one checked item, and three users: "li" may not see item
// codes, "wang" may not see item names, "zhang" sees everything.
//
// Thread-compatible; the store is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/barcode_store.h"

namespace tolvane::app {

// Item ids the demo and the tests refer to.
inline constexpr int32_t kDemoMaterials = 4;
inline constexpr int32_t kDemoFixedAssets = 8;
inline constexpr int32_t kDemoPackaging = 105;
inline constexpr int32_t kDemoCola = 1001;        // two barcodes
inline constexpr int32_t kDemoStapler = 1005;     // deleted
inline constexpr int32_t kDemoBolt = 1006;        // checked
inline constexpr int32_t kDemoNut = 1007;         // no barcodes yet

struct DemoData {
  std::vector<services::ItemClassRecord> item_classes;
  std::vector<services::ItemRecord> items;
  std::vector<services::BarcodeRow> barcodes;
};

DemoData MakeDemoData();

// Seeds `store` with MakeDemoData(), its users and rights, and repeats off.
// Answers false, changing nothing, when the store already holds the demo
// (item class 105 exists).
bool SeedDemo(services::BarcodeStore& store);

}  // namespace tolvane::app

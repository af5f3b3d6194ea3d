// fuzz_store.h
//
// A small SQLite store for the fuzz targets that run statements: item
// classes 4 and 5, a few items and barcodes (digits, letters of both
// cases, an apostrophe, Chinese text, a Null remark), in a folder of its
// own that is removed when the process ends. One per process.
#pragma once

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "services/sqlite_store.h"

namespace tolvane::fuzz {

inline services::SqliteBarcodeStore& FuzzStore() {
  struct Holder {
    std::filesystem::path dir;
    std::unique_ptr<services::SqliteBarcodeStore> store;
    ~Holder() {
      store.reset();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  };
  static Holder holder;
  if (holder.store) return *holder.store;
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  holder.dir = pattern;
  holder.store = services::SqliteBarcodeStore::Open(
      (holder.dir / "store.db").string(), services::SqliteBarcodeStore::OpenMode::kCreate);
  services::SqliteBarcodeStore& store = *holder.store;
  store.PutItemClass({4, "04", "Materials"});
  store.PutItemClass({5, "05", "Other"});
  store.PutItems({{4, 1, "1.01", "Apple", "Fruit/Apple", false, 0},
                  {4, 2, "1.02", "Pear", "Fruit/Pear", false, 0},
                  {5, 7, "5.07", "可口可乐", "饮料_可口可乐", true, 3}});
  store.ImportBarcodes({{4, 1, "6901234567892", std::string("main")},
                        {4, 1, "AB'12", std::nullopt},
                        {4, 1, "abc-1", std::string("zz")},
                        {4, 2, "6909999999999", std::string("")},
                        {5, 7, "条码-ABC", std::string("中文")}});
  return *holder.store;
}

}  // namespace tolvane::fuzz

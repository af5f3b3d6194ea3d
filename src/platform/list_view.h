// list_view.h
//
// ListView is the model of a list view in report layout: column headers
// (text, width, 1-based index, tag), list items (text and sub-items), and a
// sort key, sort order and sorted mode. In sorted mode the list keeps its
// items ordered by the sort column's texts at all times, also as items are
// added, except during a fill (ListFill), which puts them in order once at
// its end. Texts compare by Unicode code point (UTF-8 byte order), ASCII
// letters folded to lower case, a stable sort so that equal texts keep the
// order they arrived in; descending is the exact reverse comparison.
//
// Per-thread (the UI thread). Owned by its window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/control.h"
#include "platform/variant.h"

namespace tolvane {

inline constexpr int32_t kSortAscending = 0;
inline constexpr int32_t kSortDescending = 1;

struct ColumnHeader {
  std::string text;
  double width = 0;
  int32_t index = 0;  // 1-based
  Variant tag;
};

struct ListItem {
  std::string text;
  std::vector<std::string> sub_items;  // sub_items[0] is sub-item 1
  // Sub-item `i` (1-based); "" when not set.
  std::string SubItem(int32_t i) const;
  // Column `c` (1-based): 1 is the text, c > 1 sub-item c - 1.
  std::string Column(int32_t c) const;
};

class ListView : public Control {
 public:
  ListView(Form& form, std::string name);

  // Headers.
  ColumnHeader& AddColumnHeader(std::string text, double width);
  int32_t ColumnCount() const { return static_cast<int32_t>(headers_.size()); }
  // Raises kErrSubscriptOutOfRange outside 1..ColumnCount.
  ColumnHeader& Header(int32_t index);
  const ColumnHeader& Header(int32_t index) const;
  void SetColumnWidth(int32_t index, double width);

  // Items. Adding answers the index of the new item after sorting (1-based);
  // during a fill, the last index, as the item stays where it was added.
  int32_t AddItem(std::string text);
  // Sets sub-item `sub` (1-based) of item `index`; re-sorts when needed
  // (at the end of the fill during one).
  void SetSubItem(int32_t index, int32_t sub, std::string text);
  void ClearItems();
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  const ListItem& Item(int32_t index) const;  // 1-based
  const std::vector<ListItem>& Items() const { return items_; }

  // Sorting. SortKey is the 0-based column index.
  int32_t SortKey() const { return sort_key_; }
  void SetSortKey(int32_t key);
  int32_t SortOrder() const { return sort_order_; }
  void SetSortOrder(int32_t order);  // kSortAscending or kSortDescending
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);

  // User input: a click on column header `index` raises ColumnClick; a
  // click or double click on an item selects it.
  void UserColumnClick(int32_t index);
  void UserClickItem(int32_t index);
  void UserDoubleClickItem(int32_t index);
  int32_t SelectedItem() const { return selected_; }  // 0 for none

  std::function<void(ColumnHeader& header)> on_column_click;
  std::function<void(int32_t index)> on_item_click;
  std::function<void(int32_t index)> on_double_click;

 private:
  friend class ListFill;

  void Resort();
  std::string FoldedKey(const ListItem& item) const;
  bool Before(const std::string& key_a, uint64_t arrival_a, const std::string& key_b,
              uint64_t arrival_b) const;
  int32_t Reposition(int32_t index);

  std::vector<ColumnHeader> headers_;
  std::vector<ListItem> items_;
  std::vector<uint64_t> arrival_;  // arrival_[i]: when items_[i] was added
  uint64_t next_arrival_ = 0;
  int32_t sort_key_ = 0;
  int32_t sort_order_ = kSortAscending;
  bool sorted_ = false;
  int32_t selected_ = 0;
  int32_t fills_ = 0;          // open fills
  bool fill_unplaced_ = false;  // a fill added or changed items it has not placed
};

// ListFill is a fill of a list view, for as long as it lives: items added or
// changed in sorted mode stay where they are, so that an index AddItem answers
// keeps naming its item, and the list is sorted once, when the last open fill
// ends (also when it ends by an error), in the order that placing them one by
// one gives. Selection follows its item as in any sort. Fills nest. End()
// ends the fill where it is done (raising what the sort raises); a fill not
// ended so ends when it is destroyed.
class ListFill {
 public:
  explicit ListFill(ListView& list);
  ~ListFill();
  ListFill(const ListFill&) = delete;
  ListFill& operator=(const ListFill&) = delete;

  void End();

 private:
  ListView& list_;
  bool ended_ = false;
};

}  // namespace tolvane

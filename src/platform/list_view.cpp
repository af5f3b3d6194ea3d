/*
 * Keeps items_ and arrival_ as parallel vectors, so whatever moves an entry in one must move it in
 * the other. Resort orders the whole list and Reposition moves one item by binary search; both
 * carry selected_ along. While a ListFill is open, AddItem and SetSubItem only set fill_unplaced_,
 * and the last End sorts. The user-input methods check the index first and call the handler last,
 * when the model is up to date.
 */
#include "platform/list_view.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "platform/error.h"
#include "platform/text.h"

namespace tolvane {
namespace {

[[noreturn]] void RaiseOutOfRange() {
  RaiseInternal(kErrSubscriptOutOfRange, "Subscript out of range");
}

[[noreturn]] void RaiseInvalidValue() {
  RaiseInternal(kErrInvalidPropertyValue, "Invalid property value");
}

}  // namespace

// The test for i < 1 comes before the cast, which would turn a negative index into a huge one.
std::string ListItem::SubItem(int32_t i) const {
  if (i < 1 || static_cast<std::size_t>(i) > sub_items.size()) return {};
  return sub_items[static_cast<std::size_t>(i - 1)];
}

std::string ListItem::Column(int32_t c) const {
  if (c == 1) return text;
  return c > 1 ? SubItem(c - 1) : std::string();
}

ListView::ListView(Form& form, std::string name) : Control(form, std::move(name)) {}

// The reference points into headers_, so adding another column can invalidate it.
ColumnHeader& ListView::AddColumnHeader(std::string text, double width) {
  if (width < 0) RaiseInvalidValue();
  ColumnHeader header;
  header.text = std::move(text);
  header.width = width;
  header.index = ColumnCount() + 1;
  headers_.push_back(std::move(header));
  NotifyChanged();
  return headers_.back();
}

ColumnHeader& ListView::Header(int32_t index) {
  if (index < 1 || index > ColumnCount()) RaiseOutOfRange();
  return headers_[static_cast<std::size_t>(index - 1)];
}

const ColumnHeader& ListView::Header(int32_t index) const {
  if (index < 1 || index > ColumnCount()) RaiseOutOfRange();
  return headers_[static_cast<std::size_t>(index - 1)];
}

void ListView::SetColumnWidth(int32_t index, double width) {
  ColumnHeader& header = Header(index);
  if (width < 0) RaiseInvalidValue();
  header.width = width;
  NotifyChanged();
}

int32_t ListView::AddItem(std::string text) {
  ListItem item;
  item.text = std::move(text);
  items_.push_back(std::move(item));
  // ClearItems does not reset next_arrival_, so numbers stay unique and rising, as the tie-break
  // in Before requires.
  arrival_.push_back(next_arrival_++);
  int32_t index = ItemCount();
  if (sorted_ && fills_ > 0) {
    fill_unplaced_ = true;
  } else if (sorted_) {
    // The item has no sub-items yet, so under a sub-item sort key it is placed as "". With keys
    // "b" and "d" ascending it lands at 1; setting its sub-item to "c" then moves it to 2, and the
    // index answered here no longer names it.
    index = Reposition(index);
  }
  NotifyChanged();
  return index;
}

void ListView::SetSubItem(int32_t index, int32_t sub, std::string text) {
  if (index < 1 || index > ItemCount()) RaiseOutOfRange();
  if (sub < 1) RaiseOutOfRange();
  std::vector<std::string>& subs = items_[static_cast<std::size_t>(index - 1)].sub_items;
  // Fills any gap with empty strings: setting sub-item 3 of a new item leaves 1 and 2 as "".
  if (subs.size() < static_cast<std::size_t>(sub)) subs.resize(static_cast<std::size_t>(sub));
  subs[static_cast<std::size_t>(sub - 1)] = std::move(text);
  // The numbers match because sort key 0 is the item's text and key n is sub-item n. Other
  // sub-items cannot affect the order.
  if (sorted_ && sort_key_ == sub) {
    if (fills_ > 0) {
      fill_unplaced_ = true;
    } else {
      Reposition(index);
    }
  }
  NotifyChanged();
}

void ListView::ClearItems() {
  items_.clear();
  arrival_.clear();
  selected_ = 0;
  NotifyChanged();
}

const ListItem& ListView::Item(int32_t index) const {
  if (index < 1 || index > ItemCount()) RaiseOutOfRange();
  return items_[static_cast<std::size_t>(index - 1)];
}

// There is no upper limit: items without such a sub-item compare as "" and fall back to arrival
// order. In sorted mode the list is re-sorted at once, even during a fill, so indexes held by the
// caller may change.
void ListView::SetSortKey(int32_t key) {
  if (key < 0) RaiseInvalidValue();
  sort_key_ = key;
  if (sorted_) Resort();
}

void ListView::SetSortOrder(int32_t order) {
  if (order != kSortAscending && order != kSortDescending) RaiseInvalidValue();
  sort_order_ = order;
  if (sorted_) Resort();
}

// Turning sorting off leaves the items in their present order.
void ListView::SetSorted(bool sorted) {
  sorted_ = sorted;
  if (sorted_) Resort();
}

// The order of a sorted list: the texts of the sort column, ASCII letters
// folded (FoldedKey), compared byte by byte (std::string compares bytes as
// unsigned, which is code point order for UTF-8), descending the reverse;
// equal texts in their order of arrival.
std::string ListView::FoldedKey(const ListItem& item) const {
  return ToLowerAscii(item.Column(sort_key_ + 1));
}

bool ListView::Before(const std::string& key_a, uint64_t arrival_a, const std::string& key_b,
                      uint64_t arrival_b) const {
  const int c = key_a.compare(key_b);
  if (c != 0) return sort_order_ == kSortDescending ? c > 0 : c < 0;
  return arrival_a < arrival_b;
}

// Puts every item in order, each text folded once rather than at each
// comparison.
void ListView::Resort() {
  std::vector<std::string> keys;
  keys.reserve(items_.size());
  for (const ListItem& item : items_) keys.push_back(FoldedKey(item));
  std::vector<std::size_t> order(items_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions, not items, so that keys and arrival_ still line up with them. std::sort is
  // not stable; the unique arrival numbers settle ties instead.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return Before(keys[a], arrival_[a], keys[b], arrival_[b]);
  });
  std::vector<ListItem> items;
  std::vector<uint64_t> arrival;
  items.reserve(items_.size());
  arrival.reserve(items_.size());
  int32_t selected = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    items.push_back(std::move(items_[order[i]]));
    arrival.push_back(arrival_[order[i]]);
    // With texts "c", "a", "b" and item 1 selected, order is 1, 2, 0, so the selection becomes 3.
    // A selection of 0 matches no position and stays 0.
    if (static_cast<int32_t>(order[i]) + 1 == selected_) selected = static_cast<int32_t>(i) + 1;
  }
  items_ = std::move(items);
  arrival_ = std::move(arrival);
  selected_ = selected;
  fill_unplaced_ = false;
  NotifyChanged();
}

// Moves item `index` (1-based) to its place in the sorted list, the others
// being in order already; answers its new index.
int32_t ListView::Reposition(int32_t index) {
  std::size_t from = static_cast<std::size_t>(index - 1);
  ListItem item = std::move(items_[from]);
  uint64_t arrival = arrival_[from];
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(from));
  arrival_.erase(arrival_.begin() + static_cast<std::ptrdiff_t>(from));
  int32_t selected = selected_;
  // Here -1 marks that the moved item itself is selected; a selection behind it shifts down to
  // close the gap.
  if (selected == index) {
    selected = -1;
  } else if (selected > index) {
    --selected;
  }

  // First position whose item sorts after the moved one.
  const std::string key = FoldedKey(item);
  // Moving "d" among "a", "c", "e": mid 1 is "c", which sorts before it, so lo becomes 2; mid 2 is
  // "e", so hi becomes 2, and the item goes in as number 3.
  std::size_t lo = 0, hi = items_.size();
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (Before(FoldedKey(items_[mid]), arrival_[mid], key, arrival)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(lo), std::move(item));
  arrival_.insert(arrival_.begin() + static_cast<std::ptrdiff_t>(lo), arrival);
  const int32_t to = static_cast<int32_t>(lo) + 1;
  if (selected == -1) {
    selected = to;
  } else if (selected >= to) {
    // The insertion pushes later items up by one: with item 2 selected, moving item 4 to place 1
    // makes the selection 3. No selection, 0, is below any place and stays.
    ++selected;
  }
  selected_ = selected;
  return to;
}

void ListView::UserColumnClick(int32_t index) {
  Header(index);  // raises outside the headers
  if (!on_column_click) return;
  // Calls a copy, so that the handler may replace or clear on_column_click while it runs. The item
  // handlers below do likewise.
  auto handler = on_column_click;
  handler(Header(index));
}

void ListView::UserClickItem(int32_t index) {
  if (index < 1 || index > ItemCount()) RaiseOutOfRange();
  SetFocus();
  selected_ = index;
  NotifyChanged();
  if (!on_item_click) return;
  auto handler = on_item_click;
  handler(index);
}

// Raises only on_double_click; on_item_click is not called for the click it contains.
void ListView::UserDoubleClickItem(int32_t index) {
  if (index < 1 || index > ItemCount()) RaiseOutOfRange();
  SetFocus();
  selected_ = index;
  NotifyChanged();
  if (!on_double_click) return;
  auto handler = on_double_click;
  handler(index);
}

// Holds a reference and a count in the list, so the list must outlive the fill.
ListFill::ListFill(ListView& list) : list_(list) { ++list_.fills_; }

void ListFill::End() {
  if (ended_) return;
  // Set before the sort, so that if the sort raises, the destructor does not lower the count a
  // second time.
  ended_ = true;
  if (--list_.fills_ > 0 || !list_.fill_unplaced_) return;
  list_.fill_unplaced_ = false;
  // Sorting may have been turned off since the items were added; they then stay where they are.
  if (list_.sorted_) list_.Resort();
}

ListFill::~ListFill() {
  // A fill left by an error ends here; the error that left it is on its
  // way, and a failure of the sort must not end the program.
  try {
    End();
  } catch (const Error&) {
  }
}

}  // namespace tolvane

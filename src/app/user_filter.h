// user_filter.h
//
// The filter a person types for `browse` and `export` (--filter): compiled
// by the program before anything runs, as the barcode info service compiles
// it, so that every command reads and refuses a text alike, and checked
// against the person's field rights, so that a filter cannot ask about an
// item code or name that the person may not see (the answer, which
// barcodes pass, would tell it).
//
// Free functions; per-thread, like the services they call.
#pragma once

#include <string>
#include <string_view>

#include "services/filter.h"

namespace tolvane::app {

// Compiles the --filter text. Raises UsageError with the compiler's
// description (the character where the text stopped making sense) when it
// is not a filter; "where" alone is such a text, in every command.
services::Filter CompileUserFilter(std::string_view text);

// `filter` narrowed to item class `type_id`, joined as trees under one and.
// Raises UsageError when the joined filter would pass the compiler's
// limits.
services::Filter RestrictToItemClass(const services::Filter& filter, int32_t type_id);

// Raises Refused, naming the field, when `filter` names FNumber and `user`
// may not see the item codes, or FName or FFullName and `user` may not see
// the item names, of an item class whose rows the filter can admit (those
// it spells out, otherwise every item class of the store). A right that
// cannot be read counts as not granted. `outcome` ends the message
// ("nothing was exported"). Needs the session started; raises what the
// item-information service raises while the item classes are listed.
void CheckFilterRights(const services::Filter& filter, const std::string& user,
                       const std::string& outcome);

// The ids of every item class of the store. Needs the session started;
// raises what the item-information service raises.
std::vector<int64_t> AllItemClasses();

}  // namespace tolvane::app

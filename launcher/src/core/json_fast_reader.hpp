#pragma once

// The fast one of the two JSON readers behind JsonEventStream::parse
// (json_record.cpp says why there are two).

#include <string>
#include <string_view>
#include <vector>

#include "core/json_record.hpp"

namespace vaelmoor::json_detail {

// Reads well-formed JSON straight from its bytes into the events, and the
// texts they refer to, that the library's reader would give for it, position
// for position. It has no error texts of its own: on anything it does not
// take it returns false, what it wrote is to be dropped, and the library's
// reader reads the text again.
bool read_events_fast(std::string_view text, std::vector<JsonEvent>& events, std::string& strings);

}  // namespace vaelmoor::json_detail

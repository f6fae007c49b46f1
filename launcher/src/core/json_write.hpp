#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_record.hpp"

namespace vaelmoor {

// Appends `text` as a JSON string literal: quotation mark and backslash
// escaped with a backslash, \n \r \t \b \f as their short escapes, the other
// characters below U+0020 as \u00xx (lower-case hex); "/", U+007F and all
// non-ASCII bytes are written as they stand.
void append_json_string(std::string& out, std::string_view text);

// Appends a double in the one text form every writer of ours uses: the
// shortest digits that read back to the same value, laid out so that the
// number always reads back as a non-integer (100.0, 1.5, 0.00001, 1e-6,
// 1.5e-7, 1e21, -0.0). The value must be finite.
void append_json_double(std::string& out, double value);

// The canonical text of a generic value: compact, object keys in ascending
// byte order at every depth (the order nlohmann::json keeps them in), arrays
// in order, integers that fit 64 bits as plain decimals and every other
// number by append_json_double. Whatever the nesting depth, this does not
// recurse. Signed manifests are signed and checked over this text, so its
// output must never change for a given value.
std::string canonical_json(const nlohmann::json& value);

// The same canonical text, of the value that `events` hold (for a text,
// canonical_json(read_json_value(text)) equals canonical_json of its events),
// without the top-level object's members named `omitted_member`. This one
// reading serves both the text and the records read from it.
std::string canonical_json(const JsonEventStream& events,
                           std::optional<std::string_view> omitted_member = std::nullopt);

}  // namespace vaelmoor

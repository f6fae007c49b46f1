#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vaelmoor {

// A manifest path made safe to join to the installation folder: its
// components, split at "/" and at "\" alike, joined by "/", with empty and
// "." components dropped. Refused, with the reason, when it could reach
// outside the folder or name another file than it spells: absolute or
// rooted, naming a drive, holding a ".." component or a NUL character (or
// when nothing is left of it).
std::expected<std::string, std::string> contained_manifest_path(std::string_view manifest_path);

// The last component of a manifest path, either separator counting.
std::string_view manifest_file_name(std::string_view manifest_path);

// Where the update server keeps a file: base + "/files/" + the path with
// every "\" turned into "/" and a leading "packed/" dropped. Characters an
// address cannot carry as they are (controls, space, non-ASCII, and
// `"#<>?{}` and backquote) are percent-encoded.
std::string file_address(std::string_view base, std::string_view manifest_path);

}  // namespace vaelmoor

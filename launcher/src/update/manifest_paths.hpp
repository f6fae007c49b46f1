#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vaelmoor {

// A manifest path made safe to join to the installation folder: its
// components, split at "/" and at "\" alike, joined by "/". Refused, with the
// reason, when it could reach outside the folder or name another file than
// it spells, on this system or on Windows: absolute or rooted, naming a
// drive, holding a ".." component, a NUL character or a colon, not in its one
// plain spelling (an empty or "." component, a trailing separator), or with a
// component that ends in a dot or a space or is a Windows device name ("CON",
// "nul.txt", "COM1.log", ...).
std::expected<std::string, std::string> contained_manifest_path(std::string_view manifest_path);

// The last component of a manifest path, either separator counting.
std::string_view manifest_file_name(std::string_view manifest_path);

// Where the update server keeps a file: base + "/files/" + the path with
// every "\" turned into "/" and a leading "packed/" dropped. Every byte of a
// component but letters, digits and "-._~" is percent-encoded, "%" too; "/"
// stays between the components.
std::string file_address(std::string_view base, std::string_view manifest_path);

}  // namespace vaelmoor

#pragma once

#include <filesystem>
#include <string>

namespace vaelmoor::platform {

// The path as UTF-8 text; what cannot be represented (bytes that are not
// UTF-8 here, lone surrogates on Windows) becomes U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vaelmoor::platform

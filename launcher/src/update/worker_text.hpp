#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vaelmoor {

// Lines end at "\n", with a "\r" just before it dropped; a last line without
// one still counts, and a final "\n" adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

// ["a", "b"], each path quoted with its quotes and backslashes escaped, and
// control characters as escapes.
std::string list_notation(const std::vector<std::string>& paths);

std::string join(const std::vector<std::string>& items, std::string_view separator);

}  // namespace vaelmoor

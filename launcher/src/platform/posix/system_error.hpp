#pragma once

#include <cstring>
#include <string>

namespace vaelmoor::platform {

// "No such file or directory (os error 2)": the text every file facility
// gives for a failed system call.
inline std::string system_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

}  // namespace vaelmoor::platform

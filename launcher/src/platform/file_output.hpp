#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vaelmoor::platform {

// A file being written from the start: created, or truncated when it exists.
// Closed, unfinished, when the object goes.
class OutputFile {
public:
    static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes all of `bytes`.
    std::error_code write(std::string_view bytes);
    // Closes the file; the error of a write that only the close reports.
    std::error_code close();

private:
    explicit OutputFile(long long handle) : handle_(handle) {}
    long long handle_ = -1;
};

// Moves `from` over `to` in one step, replacing a file already at `to`; both
// lie in the same folder.
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vaelmoor::platform

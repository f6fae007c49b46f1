#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaelmoor::platform {

// A file being written from the start. Whatever stands at its name, a file
// or a link (the link itself, never what it points to), is removed first and
// the file is made anew, never through a link: one planted meanwhile makes
// the creation fail. Closed, unfinished, when the object goes. Errors are the system's text,
// e.g. "Permission denied (os error 13)", as for `SharedReadFile`.
class OutputFile {
public:
    static std::expected<OutputFile, std::string> create(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes all of `bytes`.
    std::expected<void, std::string> write(std::string_view bytes);
    // Closes the file; the error of a write that only the close reports.
    std::expected<void, std::string> close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
};

// Moves `from` over `to` in one step, replacing a file already at `to`; both
// lie in the same folder.
std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// `bytes` as the whole new content of `path`, written beside it and moved
// over it, so a reader finds the old content or the new one, and a link at
// `path` is replaced, not written through.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vaelmoor::platform

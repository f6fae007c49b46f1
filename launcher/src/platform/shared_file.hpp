#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace vaelmoor::platform {

// A file opened for reading only, shared with other openers for reading,
// writing and deletion, so that a file another process holds open can still
// be read. Closed when the object goes.
class SharedReadFile {
public:
    // The system's error text on failure, e.g. "No such file or directory (os error 2)".
    static std::expected<SharedReadFile, std::string> open(const std::filesystem::path& path);

    SharedReadFile(SharedReadFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    SharedReadFile& operator=(SharedReadFile&& other) noexcept;
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;
    ~SharedReadFile();

    // Reads up to buffer.size() bytes; 0 at the end of the file.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer);

private:
    explicit SharedReadFile(std::intptr_t handle) : handle_(handle) {}
    void close();

    std::intptr_t handle_ = -1;
};

}  // namespace vaelmoor::platform

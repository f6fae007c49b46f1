#include "platform/shared_file.hpp"

#include <algorithm>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace {
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

std::expected<SharedReadFile, std::string> SharedReadFile::open(const std::filesystem::path& path) {
    // Shares reading, writing and deletion, so a file that another process
    // holds open (and lets others share) can still be read.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error_text());
    return SharedReadFile(reinterpret_cast<std::intptr_t>(handle));
}

void SharedReadFile::close() {
    if (handle_ != -1) CloseHandle(as_handle(handle_));
    handle_ = -1;
}

std::expected<std::size_t, std::string> SharedReadFile::read(std::span<std::uint8_t> buffer) {
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), buffer.data(), wanted, &got, nullptr))
        return std::unexpected(win32::last_error_text());
    return static_cast<std::size_t>(got);
}

}  // namespace vaelmoor::platform

#include "platform/file_output.hpp"

#include <algorithm>

#include "platform/win32/files.hpp"
#include "platform/win32/text.hpp"

namespace vaelmoor::platform {

namespace {
constexpr long long no_handle = -1;
HANDLE as_handle(long long value) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value)); }
}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
    // Others may read it meanwhile, but not write or remove it.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error_code());
    return OutputFile(static_cast<long long>(reinterpret_cast<std::intptr_t>(handle)));
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = other.handle_;
        other.handle_ = no_handle;
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

std::error_code OutputFile::write(std::string_view bytes) {
    if (handle_ == no_handle) return std::make_error_code(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(as_handle(handle_), bytes.data(), piece, &written, nullptr)) return win32::last_error_code();
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code OutputFile::close() {
    if (handle_ == no_handle) return {};
    const HANDLE handle = as_handle(handle_);
    handle_ = no_handle;
    if (!CloseHandle(handle)) return win32::last_error_code();
    return {};
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return win32::move_path(from, to, win32::Replace::yes);
}

}  // namespace vaelmoor::platform

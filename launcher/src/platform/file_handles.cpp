// What the two file handles do alike on every platform; opening, reading,
// writing and closing are the platform's own.
#include "platform/file_output.hpp"
#include "platform/shared_file.hpp"

namespace vaelmoor::platform {

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    // Without this test, self-assignment would close the file and then keep -1 as the handle.
    if (this != &other) {
        (void)close();
        handle_ = other.handle_;
        // The source gives up the handle, so its destructor has no open file to close and one
        // object owns it.
        other.handle_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

SharedReadFile& SharedReadFile::operator=(SharedReadFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

SharedReadFile::~SharedReadFile() { close(); }

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    auto temp = path;
    temp += ".part";
    auto written = [&]() -> std::expected<void, std::string> {
        auto file = OutputFile::create(temp);
        if (!file) return std::unexpected(std::move(file.error()));
        if (auto put = file->write(bytes); !put) return put;
        // An error reported only by the close counts as a failed write, so the incomplete copy is
        // never moved over `path`.
        return file->close();
    }();
    if (written) written = replace_file(temp, path);
    if (!written) {
        // Removal errors go to `ignored`, so the caller still gets the error that stopped the
        // write or the move.
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
    }
    return written;
}

}  // namespace vaelmoor::platform

// What the two file handles do alike on every platform; opening, reading,
// writing and closing are the platform's own.
#include "platform/file_output.hpp"
#include "platform/shared_file.hpp"

namespace vaelmoor::platform {

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = other.handle_;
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

}  // namespace vaelmoor::platform

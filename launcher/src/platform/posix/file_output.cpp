#include "platform/file_output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/posix/system_error.hpp"

namespace vaelmoor::platform {

namespace {
std::unexpected<std::string> last_error() { return std::unexpected(system_error_text(errno)); }

// Every file that Windows would run (the game client, a new launcher)
// arrives through the update, so a program written here is made runnable:
// an ELF image or a script gets an execute bit wherever it has a read bit.
void make_programs_runnable(int fd) {
    char head[4];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    const bool elf = n == 4 && std::memcmp(head,
                                           "\x7f"
                                           "ELF",
                                           4) == 0;
    const bool script = n >= 2 && head[0] == '#' && head[1] == '!';
    struct stat info {};
    if ((!elf && !script) || ::fstat(fd, &info) != 0) return;
    (void)::fchmod(fd, (info.st_mode & 07777) | ((info.st_mode & 0444) >> 2));
}
}  // namespace

std::expected<OutputFile, std::string> OutputFile::create(const std::filesystem::path& path) {
    // A folder at the name stays, and the creation below then says why.
    (void)::unlink(path.c_str());
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_error();
    return OutputFile(fd);
}

std::expected<void, std::string> OutputFile::write(std::string_view bytes) {
    if (handle_ < 0) return std::unexpected(system_error_text(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> OutputFile::close() {
    if (handle_ < 0) return {};
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    make_programs_runnable(fd);
    if (::close(fd) != 0 && errno != EINTR) return last_error();
    return {};
}

std::expected<void, std::string> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return {};
}

}  // namespace vaelmoor::platform

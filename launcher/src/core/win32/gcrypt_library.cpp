#include "core/win32/gcrypt_library.hpp"

#include <cstdarg>
#include <mutex>

namespace vaelmoor {
namespace {

void drop_log_line(void*, int, const char*, va_list) {}

}  // namespace

void ensure_gcrypt_ready() {
    static std::once_flag once;
    std::call_once(once, [] {
        gcry_set_log_handler(drop_log_line, nullptr);
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace vaelmoor

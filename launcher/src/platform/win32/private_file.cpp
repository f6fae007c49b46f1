#include "platform/private_file.hpp"

#include <windows.h>

#include <vector>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace {

// The current user's SID, from the process token.
std::expected<std::vector<std::byte>, std::string> current_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::unexpected("cannot read the process token: " + win32::last_error_text());
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::byte> user(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    const std::string error = read ? std::string() : win32::last_error_text();
    CloseHandle(token);
    if (!read) return std::unexpected("cannot read the process token: " + error);
    return user;
}

}  // namespace

std::expected<void, std::string> write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::string name = win32::to_utf8(path.native());
    auto user = current_user();
    if (!user) return std::unexpected("cannot create " + name + ": " + user.error());
    PSID sid = reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid;

    // One entry: the user may read, write and delete it and change its
    // access. Protected, so the folder's inheritable entries do not join.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    std::vector<std::byte> acl_bytes(acl_size);
    auto* acl = reinterpret_cast<ACL*>(acl_bytes.data());
    SECURITY_DESCRIPTOR descriptor{};
    const DWORD rights = FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, rights, sid) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, sid, FALSE) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return std::unexpected("cannot create " + name + ": " + win32::last_error_text());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

    // Nobody else may open it while it is written.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS) return std::unexpected(name + " already exists; not replacing it");
        return std::unexpected("cannot create " + name + ": " + win32::last_error_text());
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    const bool closed = CloseHandle(file);
    if (!ok || !closed) return std::unexpected("cannot write " + name);
    return {};
}

}  // namespace vaelmoor::platform

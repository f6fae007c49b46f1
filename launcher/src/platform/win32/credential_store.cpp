// The credential store on Windows: the Credential Manager. An entry is a
// generic credential whose target name is "<user>.<service>" and whose user
// name is the user; its blob holds the secret's UTF-8 bytes as they stand.

#include "platform/credential_store.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <memory>

#include "platform/win32/text.hpp"

namespace vaelmoor::platform {
namespace {

// The blob limit of Windows Vista and later (5 x 512 bytes); the mingw
// headers still give the 512 of older systems.
constexpr std::size_t max_blob_bytes = 5 * 512;

std::wstring target_name(const std::string& service, const std::string& user) {
    return *win32::to_wide(user + "." + service);
}

std::expected<void, std::string> check_name(std::string_view what, std::string_view name) {
    if (name.empty()) return std::unexpected("the " + std::string(what) + " name is empty");
    if (name.find('\0') != std::string_view::npos || !win32::to_wide(name))
        return std::unexpected("the " + std::string(what) + " name is not valid UTF-8 text");
    return {};
}

struct CredentialFree {
    void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

}  // namespace

std::expected<CredentialEntry, std::string> CredentialEntry::open(std::string_view service, std::string_view user) {
    if (auto ok = check_name("service", service); !ok) return std::unexpected(ok.error());
    if (auto ok = check_name("user", user); !ok) return std::unexpected(ok.error());
    if (win32::to_wide(std::string(user) + "." + std::string(service))->size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH)
        return std::unexpected(std::string("the service and user names are too long for a credential"));
    if (win32::to_wide(user)->size() > CRED_MAX_USERNAME_LENGTH)
        return std::unexpected(std::string("the user name is too long for a credential"));
    return CredentialEntry(std::string(service), std::string(user));
}

std::expected<void, std::string> CredentialEntry::save(std::string_view secret) const {
    if (secret.size() > max_blob_bytes)
        return std::unexpected("the secret is " + std::to_string(secret.size()) +
                               " bytes; a credential holds at most " + std::to_string(max_blob_bytes));
    std::wstring target = target_name(service_, user_);
    std::wstring user = *win32::to_wide(user_);
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()));
    // Kept for this user on this machine only, never roamed to others.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0)) return std::unexpected(win32::last_error_text());
    return {};
}

std::expected<std::optional<std::string>, std::string> CredentialEntry::load() const {
    const std::wstring target = target_name(service_, user_);
    CREDENTIALW* raw = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return std::optional<std::string>();
        return std::unexpected(win32::error_text(error));
    }
    std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
    const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
    return std::optional<std::string>(std::string(bytes ? bytes : "", bytes ? credential->CredentialBlobSize : 0));
}

std::expected<bool, std::string> CredentialEntry::remove() const {
    const std::wstring target = target_name(service_, user_);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_FOUND) return false;
        return std::unexpected(win32::error_text(error));
    }
    return true;
}

}  // namespace vaelmoor::platform

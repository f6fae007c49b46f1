#include "platform/known_folders.hpp"

#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/environment.hpp"

namespace vaelmoor::platform {
namespace {

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && raw && *raw) folder = std::filesystem::path(raw);
    CoTaskMemFree(raw);  // also on failure, and harmless on null
    return folder;
}

}  // namespace

std::optional<std::filesystem::path> user_desktop_folder() {
    // Without a profile folder the desktop is not the user's own.
    if (!known_folder(FOLDERID_Profile)) return std::nullopt;
    return known_folder(FOLDERID_Desktop);
}

std::optional<std::filesystem::path> folder_from_env(const char* name) {
    auto value = get_env(name);
    if (!value || value->empty()) return std::nullopt;
    // The value is UTF-8 here; the path is made from UTF-16.
    return std::filesystem::path(std::u8string(value->begin(), value->end()));
}

}  // namespace vaelmoor::platform

// The uninstall entry through the real reg.exe: written where it exists,
// nothing made where it does not.

#include "update/branding.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <random>

namespace vaelmoor {
namespace {

const std::wstring uninstall_root = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class UninstallEntry : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a half-finished test still removes its key; where no key
    // was made, the error returned is ignored.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key().c_str()); }

    // Widens byte by byte, which holds only while the name is plain ASCII.
    std::wstring key() const { return uninstall_root + std::wstring(name.begin(), name.end()); }
    // Gives nullopt when the value is missing, is not a REG_SZ or does not fit the buffer. The
    // size passed counts bytes, 1024 for 512 characters, and RegGetValueW ensures the terminator
    // that the return relies on.
    std::optional<std::wstring> value(const wchar_t* value_name) const {
        wchar_t data[512];
        DWORD size = sizeof data;
        if (RegGetValueW(HKEY_CURRENT_USER, key().c_str(), value_name, RRF_RT_REG_SZ, nullptr, data, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(data);
    }

    // GoogleTest builds a new fixture for each test, so each draws its own number and is unlikely
    // to meet another run's key.
    std::string name = "VaelmoorTest_" + std::to_string(std::random_device{}()) + "_is1";
};

TEST_F(UninstallEntry, AnExistingPerUserEntryGetsEveryValue) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
    set_uninstall_values({{"DisplayName", "Vaelmoor: Quenmark"},
                          {"Publisher", "Vaelmoor"},
                          {"DisplayIcon", "C:\\Spiele\\Caf\xC3\xA9 (x86)\\Vaelmoor.exe"}},
                         name);
    EXPECT_EQ(value(L"DisplayName"), L"Vaelmoor: Quenmark");
    EXPECT_EQ(value(L"Publisher"), L"Vaelmoor");
    // The UTF-8 bytes C3 A9 must come back as the single UTF-16 unit 00E9.
    EXPECT_EQ(value(L"DisplayIcon"), L"C:\\Spiele\\Caf\u00E9 (x86)\\Vaelmoor.exe");
}

TEST_F(UninstallEntry, AMissingEntryIsNotMade) {
    set_uninstall_values({{"DisplayName", "Vaelmoor: Quenmark"}}, name);
    HKEY opened = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key().c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
}

}  // namespace
}  // namespace vaelmoor

// Known folders, the environment, the running executable, the registry tool
// and the window calls, on the real system calls.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <random>

#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/executable.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/window.hpp"
#include "support/env_guard.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;

TEST(KnownFolders, TheDesktopIsAnExistingFolderOfTheUser) {
    const auto desktop = platform::user_desktop_folder();
    ASSERT_TRUE(desktop);
    EXPECT_TRUE(desktop->is_absolute()) << platform::path_text(*desktop);
    EXPECT_TRUE(fs::is_directory(*desktop)) << platform::path_text(*desktop);
}

TEST(KnownFolders, FoldersFromTheEnvironmentKeepEveryLetter) {
    test::EnvGuard appdata("APPDATA", "C:\\Users\\\xC3\x98ystein \xD0\x96\\AppData\\Roaming");
    test::EnvGuard empty("PROGRAMDATA", "");
    test::EnvGuard unset("PUBLIC", std::nullopt);
    EXPECT_EQ(platform::folder_from_env("APPDATA"), fs::path(L"C:\\Users\\\u00D8ystein \u0416\\AppData\\Roaming"));
    EXPECT_EQ(platform::folder_from_env("PROGRAMDATA"), std::nullopt);
    EXPECT_EQ(platform::folder_from_env("PUBLIC"), std::nullopt);
}

TEST(Environment, AnEmptyValueIsSetAndAMissingOneIsNot) {
    {
        test::EnvGuard dev("OVYX_DEV", "");
        EXPECT_EQ(platform::get_env("OVYX_DEV"), std::string());
    }
    test::EnvGuard dev("OVYX_DEV", std::nullopt);
    EXPECT_EQ(platform::get_env("OVYX_DEV"), std::nullopt);
    // Longer than the first guess of the buffer.
    const std::string long_value(5000, 'v');
    test::EnvGuard big("VAELMOOR_TEST_LONG", long_value);
    EXPECT_EQ(platform::get_env("VAELMOOR_TEST_LONG"), long_value);
}

TEST(Executable, IsThisTestProgram) {
    const auto path = platform::current_executable_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->filename(), fs::path("platform_tests.exe"));
    EXPECT_TRUE(fs::exists(*path));
}

// The real reg.exe on a key of this test's own under HKCU.
class RegistryTool : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()); }

    std::optional<std::wstring> value(const wchar_t* name) const {
        wchar_t data[512];
        DWORD size = sizeof data;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(data);
    }

    std::wstring key = L"Software\\VaelmoorTests\\Registry" + std::to_wstring(std::random_device{}());
    std::string key_text = "HKCU\\" + platform::path_text(fs::path(key));
};

TEST_F(RegistryTool, QueryTellsWhetherTheKeyExistsAndAddWritesTheValue) {
    EXPECT_EQ(platform::run_hidden_and_wait("reg", {"query", key_text}), 1);
    EXPECT_EQ(platform::run_hidden_and_wait(
                  "reg", {"add", key_text, "/v", "DisplayName", "/t", "REG_SZ", "/d", "Vaelmoor: Quenmark", "/f"}),
              0);
    EXPECT_EQ(platform::run_hidden_and_wait("reg", {"query", key_text}), 0);
    EXPECT_EQ(value(L"DisplayName"), L"Vaelmoor: Quenmark");
    // A text with spaces, quotes and a non-ASCII letter arrives whole.
    EXPECT_EQ(platform::run_hidden_and_wait("reg", {"add", key_text, "/v", "DisplayIcon", "/t", "REG_SZ", "/d",
                                                    "C:\\Spiele\\Caf\xC3\xA9 \"Q\"\\Vaelmoor.exe", "/f"}),
              0);
    EXPECT_EQ(value(L"DisplayIcon"), L"C:\\Spiele\\Caf\u00E9 \"Q\"\\Vaelmoor.exe");
}

// A top-level window of this process, titled as the launcher's.
class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"VaelmoorTestWindow";
        RegisterClassW(&window_class);
        window = CreateWindowExW(WS_EX_APPWINDOW, L"VaelmoorTestWindow", L"Vaelmoor: Quenmark", WS_POPUP | WS_VISIBLE,
                                 0, 0, 320, 180, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
    }

    HWND window = nullptr;
};

TEST_F(LauncherWindow, IsTakenOffTheTaskbarAndMinimisedWithoutFocus) {
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform::hide_window_from_taskbar("Vaelmoor: Quenmark"));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(style & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(style & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(LauncherWindow, AnotherTitleFindsNothing) {
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(platform::hide_window_from_taskbar("Vaelmoor: Quenmark (another)"));
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
}

// A windowed start has no standard error stream: its log lines go nowhere,
// without an error.
TEST(Console, WithoutAStandardErrorStreamALineIsDropped) {
    const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, nullptr);
    const auto none = platform::write_stderr("[LAUNCHER] dropped\n");
    SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
    const auto invalid = platform::write_stderr("[LAUNCHER] dropped\n");
    SetStdHandle(STD_ERROR_HANDLE, saved);
    EXPECT_FALSE(none) << none.message();
    EXPECT_FALSE(invalid) << invalid.message();
}

}  // namespace
}  // namespace vaelmoor

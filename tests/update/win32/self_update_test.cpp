// The self-update script on the real command processor: a stand-in launcher
// is replaced by its ".update" file and started again, in folders whose names
// cmd would misread if the path went through its command line or through the
// script's bytes.

#include "update/self_update.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace vaelmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path stand_in = fs::path(VAELMOOR_TEST_PROGRAMS_DIR) / "stand_in_launcher.exe";

// The stand-in with a marker after its image, which Windows ignores when it
// runs the file.
void install_stand_in(const fs::path& path, std::string_view marker) {
    test::write_file(path, test::read_file(stand_in) + std::string(marker));
}

bool ends_with_marker(const fs::path& path, std::string_view marker) {
    return fs::exists(path) && test::read_file(path).ends_with(marker);
}

void expect_replaced_and_restarted(const fs::path& folder) {
    fs::create_directories(folder);
    install_stand_in(folder / "Vaelmoor.exe", "OLD-LAUNCHER");
    install_stand_in(folder / "Vaelmoor.exe.update", "NEW-LAUNCHER");
    test::write_file(folder / "update_launcher.bat", self_update_script("Vaelmoor.exe"));

    start_self_update(folder);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(folder / "started.txt") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // The script deletes itself after the start; give it that moment.
    while (fs::exists(folder / "update_launcher.bat") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);

    ASSERT_TRUE(fs::exists(folder / "started.txt")) << "the launcher was not restarted";
    EXPECT_TRUE(ends_with_marker(folder / "Vaelmoor.exe", "NEW-LAUNCHER"));
    EXPECT_TRUE(ends_with_marker(folder / "Vaelmoor.exe.old", "OLD-LAUNCHER"));
    EXPECT_FALSE(fs::exists(folder / "Vaelmoor.exe.update"));
    EXPECT_FALSE(fs::exists(folder / "update_launcher.bat"));
    const std::string started = test::read_file(folder / "started.txt");
    EXPECT_EQ(started, platform::path_text(folder / "Vaelmoor.exe") + "\n");
}

// cmd /C "<path>" drops the outer quotes when the path holds "(" or "&",
// and "&" would run the rest as a command of its own.
TEST(SelfUpdateUnderCmd, AFolderWithParenthesesAndAmpersandsIsFoundWhole) {
    test::TempDir dir;
    expect_replaced_and_restarted(dir / "Program Files (x86)" / "Brinwald & Co" / "100% Vaelmoor %PATH%");
}

// cmd reads a script in the console's OEM code page, so a folder name in the
// script's bytes would reach it garbled.
TEST(SelfUpdateUnderCmd, AFolderWithLettersOutsideTheCodePageIsReplacedInPlace) {
    test::TempDir dir;
    expect_replaced_and_restarted(dir.path() / fs::path(u8"Caf\u00E9 \u0416\u03A9 (x86) & 50%"));
}

TEST(SelfUpdateUnderCmd, AFolderWithoutAScriptStartsNothing) {
    test::TempDir dir;
    install_stand_in(dir / "Vaelmoor.exe", "OLD-LAUNCHER");
    start_self_update(dir.path());
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(fs::exists(dir / "started.txt"));
}

}  // namespace
}  // namespace vaelmoor

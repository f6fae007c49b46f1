#include "core/ascii.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(AsciiIequals, FoldsOnlyAsciiLetters) {
    EXPECT_TRUE(ascii_iequals("OVYX-LAUNCHER.EXE", "ovyx-launcher.exe"));
    EXPECT_TRUE(ascii_iequals("Ovyx-Launcher.Exe", "ovyx-launcher.exe"));
    EXPECT_FALSE(ascii_iequals("ovyx-launcher.exe.old", "ovyx-launcher.exe"));
    EXPECT_FALSE(ascii_iequals("ovyx_launcher.exe", "ovyx-launcher.exe"));
    // "[" and "{" sit 32 apart like the letters, and must not fold.
    EXPECT_FALSE(ascii_iequals("[", "{"));
    // Non-ASCII bytes compare as they stand: U+00C9 and U+00E9 differ.
    EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
}

}  // namespace
}  // namespace vaelmoor

#include "core/ascii.hpp"

#include <gtest/gtest.h>

#include <utility>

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

// Each edge of the three digit ranges, and the characters just outside them.
TEST(HexDigitValue, BothCasesAndNothingElse) {
    const std::pair<char, int> cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
                                          {'F', 15}, {'/', -1}, {':', -1}, {'`', -1},  {'g', -1},
                                          {'@', -1}, {'G', -1}, {' ', -1}, {'\0', -1}, {'\xC0', -1}};
    for (const auto& [c, value] : cases) EXPECT_EQ(hex_digit_value(c), value) << static_cast<int>(c);
}

}  // namespace
}  // namespace vaelmoor

#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(Utf8Lossy, KeepsValidTextAndReplacesEachBadByte) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain \xC3\xA9 \xF0\x9F\x90\x89", "plain \xC3\xA9 \xF0\x9F\x90\x89"},  // ASCII, é, a 4-byte character
        {"a\x80z", "a" + fffd + "z"},                                            // stray continuation byte
        {"\xC0\xAF", fffd + fffd},                                               // overlong "/"
        {"\xED\xA0\x80", fffd + fffd + fffd},                                    // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},                         // above U+10FFFF
        {"\xE2\x82", fffd + fffd},                                               // cut off at the end
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(utf8_lossy(input), expected);
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("\xC3\xA9\xC3\xA9x", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(utf8_prefix("ab", 5), "ab");
}

}  // namespace
}  // namespace vaelmoor

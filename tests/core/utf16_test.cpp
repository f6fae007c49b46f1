#include "core/utf16.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {
namespace {

TEST(Utf8ToUtf16le, EncodesEveryLengthAndReplacesEachBadByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"A'\n", std::string("A\0'\0\n\0", 6)},
        {"\xC3\xA9", std::string("\xE9\0", 2)},                    // é, two bytes
        {"\xE2\x82\xAC", std::string("\xAC\x20", 2)},              // €, three bytes
        {"\xEF\xBB\xBF", std::string("\xFF\xFE", 2)},              // a U+FEFF in the text stays
        {"\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE", 4)},  // U+1F600, a surrogate pair
        {"\xF4\x8F\xBF\xBF", std::string("\xFF\xDB\xFF\xDF", 4)},  // U+10FFFF, the last
        {"a\xFF"
         "b",
         std::string("a\0\xFD\xFF"
                     "b\0",
                     6)},                                  // not a lead byte
        {"\x80", std::string("\xFD\xFF", 2)},              // a lone continuation
        {"\xE2\x82", std::string("\xFD\xFF\xFD\xFF", 4)},  // cut off
        {"\xE2\x82"
         "A",
         std::string("\xFD\xFF\xFD\xFF"
                     "A\0",
                     6)},                                                          // cut off before ASCII
        {"\xC0\xAF", std::string("\xFD\xFF\xFD\xFF", 4)},                          // overlong "/"
        {"\xED\xA0\x80", std::string("\xFD\xFF\xFD\xFF\xFD\xFF", 6)},              // a surrogate
        {"\xF4\x90\x80\x80", std::string("\xFD\xFF\xFD\xFF\xFD\xFF\xFD\xFF", 8)},  // above U+10FFFF
    };
    for (const auto& [utf8, utf16] : cases) {
        SCOPED_TRACE(::testing::PrintToString(utf8));
        EXPECT_EQ(utf8_to_utf16le(utf8), utf16);
    }
}

}  // namespace
}  // namespace vaelmoor

#include "core/json_write.hpp"

#include <gtest/gtest.h>

#include "core/json_record.hpp"

namespace vaelmoor {
namespace {

std::string canonical_of(std::string_view text) {
    const auto value = read_json_value(text);
    if (!value) return "error: " + value.error();
    return canonical_json(*value);
}

TEST(CanonicalJson, StructureKeysAndStrings) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        // Keys sorted at every depth; arrays keep their order; no white space.
        {R"( { "b" : 1 , "a" : { "d" : [ 3 , { "z" : 1 , "y" : [ ] } ] , "c" : null } } )",
         R"({"a":{"c":null,"d":[3,{"y":[],"z":1}]},"b":1})"},
        // The later of two equal keys, whatever it holds.
        {R"({"a": {"x": 1}, "b": true, "a": [false]})", R"({"a":[false],"b":true})"},
        // Byte order: upper case before lower case before non-ASCII.
        {R"({"é": 1, "z": 2, "Z": 3, "a": 4, "ab": 5, "": 6})", R"({"":6,"Z":3,"a":4,"ab":5,"z":2,"é":1})"},
        // Escapes are decoded, then written with the one escaping of ours.
        {R"(["\u00e9", "\/", "\"\\", "\b\f\n\r\t", "\u0001\u001F", "\u007f", "\ud83d\ude00", "é"])",
         "[\"\xC3\xA9\",\"/\",\"\\\"\\\\\",\"\\b\\f\\n\\r\\t\",\"\\u0001\\u001f\",\"\x7F\",\"\xF0\x9F\x98\x80\","
         "\"\xC3\xA9\"]"},
        {R"({"\u0000k": "\u0000"})", R"({"\u0000k":"\u0000"})"},
        {R"("top")", R"("top")"},
        {"[true,false,null,{}]", "[true,false,null,{}]"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_of(c.text), c.canonical) << c.text;
}

TEST(CanonicalJson, Numbers) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        // Integers that fit 64 bits, signed or unsigned, stay exact.
        {"0", "0"},
        {"-7", "-7"},
        {"9007199254740993", "9007199254740993"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Digits, k - n zeros, ".0" while k <= 16.
        {"1e2", "100.0"},
        {"5.0", "5.0"},
        {"1e15", "1000000000000000.0"},
        {"-2E+3", "-2000.0"},
        // A point after the k-th digit.
        {"1.50", "1.5"},
        {"123.456", "123.456"},
        {"-2.5", "-2.5"},
        {"1234567890123456.7", "1234567890123456.8"},
        // -5 < k <= 0: "0.", -k zeros, the digits.
        {"0.5", "0.5"},
        {"0.0001234", "0.0001234"},
        {"1e-5", "0.00001"},
        // Otherwise exponent form, without "+" or leading zeros.
        {"0.000001", "1e-6"},
        {"1.5e-7", "1.5e-7"},
        {"1e16", "1e16"},
        {"12345678901234567.0", "1.2345678901234568e16"},
        {"1e21", "1e21"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {"-9223372036854775809", "-9.223372036854776e18"},
        {"123456789012345678901234567890", "1.2345678901234568e29"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        // Zeros keep their sign; "-0" is a negative zero.
        {"0.0", "0.0"},
        {"0e5", "0.0"},
        {"-0.0", "-0.0"},
        {"-0", "-0.0"},
        {"[-0, 0, -0e0]", "[-0.0,0,-0.0]"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonical_of(c.text), c.canonical) << c.text;
}

TEST(CanonicalJson, ReadingItsOwnOutputGivesItBack) {
    const char* texts[] = {
        R"({"n": [1e2, 1.5, 1e-5, 1e-6, 1e21, -0, 18446744073709551616, 0.1, 2.5e-5, 1e308]})",
        R"({"s": "\u0001\u007f\"\\/é", "o": {"b": {}, "a": []}})",
    };
    for (const char* text : texts) {
        const std::string once = canonical_of(text);
        EXPECT_EQ(canonical_of(once), once) << text;
    }
}

TEST(CanonicalJson, AnyNestingDepth) {
    const std::size_t depth = 200000;
    const std::string text = std::string(depth, '[') + "{\"b\":1,\"a\":2}" + std::string(depth, ']');
    EXPECT_EQ(canonical_of(text), std::string(depth, '[') + "{\"a\":2,\"b\":1}" + std::string(depth, ']'));
}

TEST(CanonicalJson, ReaderErrorsCarryThePosition) {
    const auto value = read_json_value("{\"a\": 1,\n \"b\": }");
    ASSERT_FALSE(value);
    EXPECT_NE(value.error().find("line 2"), std::string::npos) << value.error();
}

TEST(JsonString, EscapesOnlyWhatJsonNeeds) {
    std::string out;
    append_json_string(out, std::string_view("a\"b\\c/\x01\x1f\x7f\n\r\t\b\f\xC3\xA9\0", 17));
    EXPECT_EQ(out, "\"a\\\"b\\\\c/\\u0001\\u001f\x7F\\n\\r\\t\\b\\f\xC3\xA9\\u0000\"");
}

// Long runs are scanned several bytes at a time: a byte that needs an escape
// is found at any place in the run, as the library's writer finds it.
TEST(JsonString, FindsEveryEscapeInLongRuns) {
    const std::string specials[] = {"\"", "\\", "\x01", "\x1f", "\n", std::string(1, '\0'), "\x7F", "\xC3\xA9", " "};
    for (const auto& special : specials) {
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text(20, 'a');
            text.insert(at, special);
            std::string out;
            append_json_string(out, text);
            EXPECT_EQ(out, nlohmann::json(text).dump()) << "at " << at;
        }
    }
}

// The signature check writes the canonical text from the events it reads the
// records from; it must be the text of the generic value, byte for byte.
TEST(CanonicalJson, FromEventsAsFromTheValue) {
    const std::string texts[] = {
        R"( { "b" : 1 , "a" : { "d" : [ 3 , { "z" : 1 , "y" : [ ] } ] , "c" : null } } )",
        R"({"a": {"x": 1, "x": [2, {"q": 1, "p": 2, "q": 3}]}, "b": true, "a": [false, {"z": 0, "y": -0}]})",
        R"({"é": 1, "z": 2, "Z": 3, "a": 4, "ab": 5, "": 6, "a": 7})",
        R"(["\u00e9", "\/", "\"\\", "\b\f\n\r\t", "\u0001\u001F", "\u007f", "\ud83d\ude00", {"\u0000k": "\u0000"}])",
        R"([0, -7, 1e2, 1.50, -0, -0.0, 18446744073709551615, 18446744073709551616, -9223372036854775809, 5e-324])",
        R"("top")",
        "17",
        "null",
        "[]",
        "{}",
        "[" + std::string(100000, '[') + "{\"b\": 1, \"a\": 2}" + std::string(100000, ']') + "]",
    };
    for (const auto& text : texts) {
        const auto events = JsonEventStream::parse(text);
        ASSERT_TRUE(events) << text;
        EXPECT_EQ(canonical_json(*events), canonical_of(text)) << text.substr(0, 200);
    }
}

TEST(CanonicalJson, FromEventsWithoutATopLevelMember) {
    const std::string text = R"({"signature": "x", "b": {"signature": 1}, "a": 2, "signature": 3})";
    const auto events = JsonEventStream::parse(text).value();
    EXPECT_EQ(canonical_json(events, "signature"), R"({"a":2,"b":{"signature":1}})");
    EXPECT_EQ(canonical_json(events, "absent"), canonical_of(text));
    EXPECT_EQ(canonical_json(JsonEventStream::parse(R"([{"signature": 1}])").value(), "signature"),
              R"([{"signature":1}])");
}

}  // namespace
}  // namespace vaelmoor

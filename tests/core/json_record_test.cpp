/*
 * Checks the JSON reader from two sides. The first tests read text into records through the field
 * tables in the JsonRecord specializations below and compare values or whole error messages, so a
 * change of wording or position fails them. The later ones work on JsonEventStream, the parsed
 * form as a list of events, and hold its fast parser to the results of the library's parser on the
 * same text.
 */
#include "core/json_record.hpp"

#include <gtest/gtest.h>

namespace vaelmoor {

// Small records that use what the manifest records do not: signed and
// narrow integers, an explicit default, records nested in lists and maps.
struct Point {
    std::int32_t x = 0;
    // A missing key and an explicit null both leave this empty.
    std::optional<std::int32_t> y;
    // This text must not survive a read: when the key is missing, the default in the field table,
    // "origin", replaces it. Any result that still holds it shows the table's default was not
    // applied.
    std::string label = "from the initializer";

    bool operator==(const Point&) const = default;
};

template <>
struct JsonRecord<Point> {
    static constexpr std::string_view name = "Point";
    // The array form may stop after this many elements: [5] is accepted and [] is refused. The
    // count covers x, the one required field.
    static constexpr std::size_t min_array_elements = 1;
    // The order of the entries is the order of elements in the array form, so moving one changes
    // what [5, 6, "b"] means.
    static inline const auto fields = std::tuple{
        json_required("x", &Point::x),
        json_optional("y", &Point::y),
        json_optional("label", &Point::label, "origin"),
    };
};

struct Shape {
    std::string name;
    std::vector<Point> points;
    std::map<std::string, Point> marks;
    // An integer in the text is accepted too: 2 is read as 2.0.
    double scale = 1.0;
};

template <>
struct JsonRecord<Shape> {
    static constexpr std::string_view name = "Shape";
    static inline const auto fields = std::tuple{
        json_required("name", &Shape::name),
        json_optional("points", &Shape::points),
        json_optional("marks", &Shape::marks),
        json_optional("scale", &Shape::scale),
    };
};

namespace {

TEST(JsonRecord, AcceptedForms) {
    struct Case {
        const char* text;
        Point expected;
    };
    // The values 2147483647 and -2147483648 are the ends of the signed 32-bit range, and both must
    // still be read.
    const Case cases[] = {
        {R"({"x": 1})", {1, std::nullopt, "origin"}},
        {R"({"x": 1, "y": null})", {1, std::nullopt, "origin"}},
        {R"({"label": "a", "y": 3, "x": -2})", {-2, 3, "a"}},
        // Unknown keys are skipped with whatever they hold, also twice.
        {R"({"x": 1, "extra": {"x": [1, {"x": "deep"}]}, "extra": null})", {1, std::nullopt, "origin"}},
        {" \r\n\t{\"x\": 2147483647}\n \t", {2147483647, std::nullopt, "origin"}},
        {R"({"x": -2147483648})", {-2147483648, std::nullopt, "origin"}},
        // Array form: fields in declaration order; the missing tail takes defaults.
        {R"([5])", {5, std::nullopt, "origin"}},
        {R"([5, null])", {5, std::nullopt, "origin"}},
        {R"([5, 6, "b"])", {5, 6, "b"}},
    };
    for (const auto& c : cases) {
        const auto point = read_json_record<Point>(c.text);
        ASSERT_TRUE(point) << c.text << ": " << point.error();
        EXPECT_EQ(*point, c.expected) << c.text;
    }
}

TEST(JsonRecord, RefusalsNameTheKeyOrRecordAndThePosition) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A scalar's position is the column of its last character: in {"x": null} the null covers
    // columns 7 to 10, so 10 is reported. A container is placed on its opening bracket, as for
    // {"x": [1]} at column 7. A missing key or a wrong number of elements is noticed at the
    // closing bracket, so {"y": 1} reports column 8. A null is refused for "label" although the
    // key is optional, because its type is a plain string.
    const Case cases[] = {
        {R"({"x": 1, "x": 2})", R"(duplicate key "x" at line 1, column 12)"},
        {R"({"y": 1})", R"(missing key "x" in struct Point at line 1, column 8)"},
        {R"({"x": null})",
         R"(invalid value for "x": expected a signed 32-bit integer, found null at line 1, column 10)"},
        {R"({"x": 2147483648})",
         R"(invalid value for "x": expected a signed 32-bit integer, found the integer 2147483648 at line 1, column 16)"},
        {R"({"x": 1.0})",
         R"(invalid value for "x": expected a signed 32-bit integer, found the number 1.0 at line 1, column 9)"},
        {R"({"x": "1"})",
         R"(invalid value for "x": expected a signed 32-bit integer, found a string at line 1, column 9)"},
        {R"({"x": 1, "label": null})",
         R"(invalid value for "label": expected a string, found null at line 1, column 22)"},
        {R"({"x": 1, "y": true})",
         R"(invalid value for "y": expected a signed 32-bit integer, found the boolean true at line 1, column 18)"},
        {R"({"x": [1]})",
         R"(invalid value for "x": expected a signed 32-bit integer, found an array at line 1, column 7)"},
        {R"("x")", R"(expected struct Point, found a string at line 1, column 3)"},
        {R"(7)", R"(expected struct Point, found the integer 7 at line 1, column 1)"},
        {R"([])", R"(expected struct Point with 3 elements, found an array of 0 elements at line 1, column 2)"},
        {R"([1, 2, "a", 4])",
         R"(expected struct Point with 3 elements, found an array of 4 elements at line 1, column 14)"},
        {R"([1, "a"])",
         R"(invalid value for "y": expected a signed 32-bit integer, found a string at line 1, column 7)"},
        {"{\n  \"x\": 1,\n  \"y\": \"two\"\n}",
         R"(invalid value for "y": expected a signed 32-bit integer, found a string at line 3, column 12)"},
    };
    for (const auto& c : cases) {
        const auto point = read_json_record<Point>(c.text);
        ASSERT_FALSE(point) << c.text;
        EXPECT_EQ(point.error(), c.error) << c.text;
    }
}

// Answers carry tokens and tickets: a refusal names where, never what.
TEST(JsonRecord, SyntaxErrorsNeverQuoteTheText) {
    // The four texts are a string that never ends, a raw control character inside a string, a bare
    // word, and two strings in a row. Each holds the word "secret" close to where parsing fails.
    for (const char* text : {R"({"x": 1, "label": "secret-value)", "{\"x\": 1, \"label\": \"secret\x01value\"}",
                             R"({"x": secretvalue})", R"({"x": 1, "label": "secret" "value"})"}) {
        const auto point = read_json_record<Point>(text);
        ASSERT_FALSE(point) << text;
        EXPECT_EQ(point.error().find("secret"), std::string::npos) << point.error();
        // A refusal must still be useful without the text, so the position has to be there.
        EXPECT_NE(point.error().find("at line 1, column "), std::string::npos) << point.error();
        // The generic reader is a second way in and has to keep the same rule.
        const auto value = read_json_value(text);
        ASSERT_FALSE(value) << text;
        EXPECT_EQ(value.error().find("secret"), std::string::npos) << value.error();
    }
}

TEST(JsonRecord, SyntaxErrorsAndTrailingTextAreRefusedWithTheirPosition) {
    struct Case {
        const char* text;
        const char* position;
    };
    // The position is that of the byte where reading failed. In {"x": tru} this is column 10, the
    // brace that came where an "e" was due. The text 1e400 is well formed but too large for a
    // double, so it is refused at its last digit, column 11.
    const Case cases[] = {
        {R"({"x": 1} x)", "line 1, column 10"},
        {R"({"x": 1}{})", "line 1, column 9"},
        {"{\"x\": 1,\n}", "line 2, column 1"},
        {"", "line 1, column 1"},
        {R"({"x": tru})", "line 1, column 10"},
        {"{\"x\": 1, \"label\": \"\xff\"}", "line 1, column 20"},
        {R"({"x": 1e400})", "line 1, column 11"},
        // Only white space may come before the value, not a byte-order mark.
        {"\xEF\xBB\xBF{\"x\": 1}", "line 1, column 1"},
    };
    for (const auto& c : cases) {
        const auto point = read_json_record<Point>(c.text);
        ASSERT_FALSE(point) << c.text;
        EXPECT_NE(point.error().find(c.position), std::string::npos) << c.text << " -> " << point.error();
        // The library begins its messages with this tag; the reader's own wording must not let it
        // through.
        EXPECT_EQ(point.error().find("[json.exception"), std::string::npos) << point.error();
    }
}

TEST(JsonRecord, ScalarsAtTheTopAndTheirPositions) {
    // A number that runs to the end of the text is placed on its last digit.
    EXPECT_EQ(read_json_record<std::uint64_t>("-1").error(),
              "expected an unsigned 64-bit integer, found the integer -1 at line 1, column 2");
    // This is 2^64 - 1, the largest value that fits. One more fits no 64-bit integer, so the next
    // check sees it reported as "the number" and not as "the integer".
    EXPECT_EQ(read_json_record<std::uint64_t>("18446744073709551615").value(), 18446744073709551615u);
    EXPECT_EQ(read_json_record<std::uint64_t>("18446744073709551616").error(),
              "expected an unsigned 64-bit integer, found the number 18446744073709551616 at line 1, column 20");
    // "-0" is a negative zero, not an integer.
    EXPECT_EQ(read_json_record<std::int64_t>("-0").error(),
              "expected a signed 64-bit integer, found the number -0 at line 1, column 2");
    // Narrow types are checked against their own range and not cut down: 256 is one above the
    // largest 8-bit value and must not become 0.
    EXPECT_EQ(read_json_record<std::uint8_t>("256").error(),
              "expected an unsigned 8-bit integer, found the integer 256 at line 1, column 3");
    EXPECT_EQ(read_json_record<bool>("0").error(), "expected a boolean, found the integer 0 at line 1, column 1");
}

TEST(JsonRecord, NestedListsAndMaps) {
    // The three points mix the array and object forms in one list, and the tail left out of each
    // takes its defaults: [0] becomes x = 0, no y, and "origin".
    const auto shape = read_json_record<Shape>(R"({
        "name": "tri",
        "points": [[0], {"x": 1, "y": 2}, [3, 4, "c"]],
        "marks": {"a": [1], "b": {"x": 2}, "a": {"x": 3}},
        "scale": 2
    })");
    ASSERT_TRUE(shape) << shape.error();
    EXPECT_EQ(shape->name, "tri");
    const std::vector<Point> points{{0, std::nullopt, "origin"}, {1, 2, "origin"}, {3, 4, "c"}};
    EXPECT_EQ(shape->points, points);
    // A map key given twice keeps the later value.
    const std::map<std::string, Point> marks{{"a", {3, std::nullopt, "origin"}}, {"b", {2, std::nullopt, "origin"}}};
    EXPECT_EQ(shape->marks, marks);
    EXPECT_EQ(shape->scale, 2.0);

    // An error inside a list names the key that holds the list, without an index; the column, 38
    // here, tells which element it was.
    EXPECT_EQ(read_json_record<Shape>(R"({"name": "n", "points": [{"x": 1}, "p"]})").error(),
              R"(invalid value for "points": expected struct Point, found a string at line 1, column 38)");
    // Inside a map the entry's own key is named and not "marks". It is written with its escape, so
    // the quote within the key cannot be taken for its end.
    EXPECT_EQ(read_json_record<Shape>(R"({"name": "n", "marks": {"m\"1": 2}})").error(),
              R"(invalid value for "m\"1": expected struct Point, found the integer 2 at line 1, column 33)");
    EXPECT_EQ(read_json_record<Shape>(R"({"name": "n", "points": {}})").error(),
              R"(invalid value for "points": expected an array, found an object at line 1, column 25)");
    EXPECT_EQ(read_json_record<Shape>(R"({"name": "n", "scale": "big"})").error(),
              R"(invalid value for "scale": expected a number, found a string at line 1, column 28)");
}

TEST(JsonRecord, SkipsUnknownValuesOfAnyDepth) {
    // A reader that called itself once for each level would risk running out of stack at this
    // depth, so unknown values have to be skipped without recursion.
    const std::size_t depth = 200000;
    const std::string text = R"({"x": 4, "deep": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
    const auto point = read_json_record<Point>(text);
    ASSERT_TRUE(point) << point.error();
    EXPECT_EQ(point->x, 4);
}

// Our reader takes what it can and leaves the rest to the library's; either
// way the result must be the library's, event for event and error for error.
void expect_readers_agree(const std::string& text) {
    const auto ours = JsonEventStream::parse(text);
    const auto library = JsonEventStream::parse_reference(text);
    // Both must succeed or both fail before either result is opened. A failure here leaves only
    // this helper, so the caller's loop goes on to its next text.
    ASSERT_EQ(ours.has_value(), library.has_value()) << text;
    if (ours)
        EXPECT_TRUE(ours->same_events(*library)) << text;
    else
        EXPECT_EQ(ours.error(), library.error()) << text;
}

TEST(JsonEventStream, OurReaderAgreesWithTheLibrarys) {
    using namespace std::string_literals;
    // The elements are std::string and not char pointers because one text has a zero byte inside:
    // the s suffix keeps all four bytes of "{}\0x", where a plain literal would end after "{}".
    const std::string texts[] = {
        // Structure, white space, positions over several lines.
        R"({"a":1})",
        " \t\r\n[ 1 , [ ] , { } , {\"k\" :\n\"v\"} ]\n",
        R"({"a": {"b": [{"c": null}]}, "a": 2})",
        R"([true, false, null])",
        "[\n  1,\n  2\n]",
        // Strings: escapes, surrogate pairs, raw UTF-8, and what is refused.
        R"("\ud83d\ude00 \u00E9 \/ \" \\ \b\f\n\r\t \u0000")",
        "\"\x7F \xC3\xA9 \xF4\x8F\xBF\xBF\"",
        R"("\ud83d")",
        R"("\udc00")",
        R"("\ud83dx")",
        R"("\ud83d\u0041")",
        R"("\x")",
        R"("\u12G4")",
        "\"\xC0\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xC3\"",
        "\"a\tb\"",
        "\"open",
        // Numbers of every kind, and those at the edges of 64 bits and doubles.
        "0",
        "-0",
        "-0.0",
        "7",
        "-7",
        "1.50",
        "1E+2",
        "1e-2",
        "0.1",
        "4.9e-324",
        "2.2250738585072011e-308",
        "1e-400",
        "1e400",
        "-1e400",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "123456789012345678901234567890",
        "[1,-2,3.5e1]",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "-a",
        "0x10",
        // Literals.
        "true",
        "tru",
        "nul",
        "nulll",
        "[true false]",
        // Byte-order marks, a NUL after the value, text after it, broken containers.
        "\xEF\xBB\xBF{}",
        "\xEF{}",
        "{}\0x"s,
        "{} x",
        "{}{}",
        "",
        "   ",
        "{,}",
        R"({"a" 1})",
        R"({"a":1,})",
        "[1,]",
        "[",
        "]",
        R"({"a":})",
        R"({1:2})",
        "[1 2]",
    };
    for (const auto& text : texts) expect_readers_agree(text);
}

// Our reader takes long runs of plain ASCII several bytes at a time; what
// ends a run is found wherever it stands.
TEST(JsonEventStream, LongStringsAgreeWithTheLibrarys) {
    // These are escapes, valid and broken UTF-8, a forbidden control character, a DEL that is
    // allowed, a quote that ends the string early, and nothing at all, which leaves the run
    // unbroken.
    const std::string specials[] = {"\\\"", "\\u00e9", "\xC3\xA9", "\xC3", "\t", "\x7F", "\"", ""};
    for (const auto& special : specials) {
        // Offsets 0 to 17 move the special bytes through every place in a group of 8 or 16 and
        // over its edge, where a scan by groups could miss them or stop late.
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string body(20, 'b');
            body.insert(at, special);
            // The same body is tried as a value, as a member name and as a string without its
            // closing quote. That makes 8 * 18 * 3 = 432 texts.
            for (const std::string& text : {"\"" + body + "\"", "{\"" + body + "\": 1}", "\"" + body})
                expect_readers_agree(text);
        }
    }
}

TEST(JsonEventStream, TopLevelMemberIsTheLastOfItsName) {
    const auto events = JsonEventStream::parse(R"({"s": 1, "x": {"s": 2}, "s": [3], "t": 4})").value();
    // The "s" inside "x" lies deeper and must not count. Of the two at the top the later wins, so
    // the event returned is the start of [3] and not the number 1.
    const auto* member = events.top_level_member("s");
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->kind, JsonEvent::Kind::array_begin);
    // For an integer such as 4, bits holds the value itself.
    EXPECT_EQ(events.top_level_member("t")->bits, 4u);
    EXPECT_EQ(events.top_level_member("absent"), nullptr);
    // An array at the top has no members, even if an object within it has one of that name.
    EXPECT_EQ(JsonEventStream::parse(R"([{"s": 1}])").value().top_level_member("s"), nullptr);
}

}  // namespace
}  // namespace vaelmoor

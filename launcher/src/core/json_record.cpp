// Two readers make the events of a JSON text, and they must agree event for
// event. The library's SAX reader (here) is the reference: its verdict and
// its error texts, with the line and column of the offending byte, are the
// ones players and studios see. It is slow on a manifest of tens of
// thousands of entries, which is read and signature-checked at every start,
// so a reader of our own (json_fast_reader.cpp) takes every well-formed text
// in one pass and gives up on anything else, which the library then reads
// again. The tests compare the two on every text they try.

#include "core/json_record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "core/json_fast_reader.hpp"
#include "core/json_write.hpp"
#include "core/utf8.hpp"

namespace vaelmoor {
namespace {

using json = nlohmann::json;

// Where the reader stands, " at line L, column C", for the byte at `offset`.
std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.empty() ? 0 : text.size() - 1);
    const std::string_view before = text.substr(0, offset);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Cuts `text` to at most `limit` bytes, at a UTF-8 character boundary.
std::string shortened(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end)) + "...";
}

// Counts the bytes the parser has taken, so that every event knows where in
// the text it happened.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* taken) : at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*taken_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* taken_;
};

// The part every SAX handler of ours shares: positions and the syntax errors.
struct PositionedHandler {
    std::string_view source;
    std::size_t taken = 0;
    std::string error;

    // The last byte of a token other than a number.
    std::size_t last_byte() const { return taken == 0 ? 0 : taken - 1; }
    // A number is seen only once the byte after it has been taken, unless the
    // number runs to the end of the text (it always ends with a digit).
    std::size_t number_last_byte() const {
        if (taken == source.size() && taken > 0 && source[taken - 1] >= '0' && source[taken - 1] <= '9')
            return taken - 1;
        return taken >= 2 ? taken - 2 : 0;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& failure) {
        std::string_view message = failure.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (const auto tag_end = message.find("] "); message.starts_with("[json.exception.") && tag_end != message.npos)
            message.remove_prefix(tag_end + 2);
        // What the library last read is the answer's own text, a token or a
        // ticket among them: the position has to do.
        if (const auto quote = message.find("; last read: "); quote != message.npos) message = message.substr(0, quote);
        error = shortened(message, 200);
        // Only syntax errors carry a position of their own.
        if (!message.starts_with("parse error at line"))
            error += position_text(source, position == 0 ? 0 : position - 1);
        return false;
    }
};

// Events keep their offsets in 32 bits.
constexpr std::size_t max_text_size = UINT32_MAX;
constexpr std::string_view too_long = "the text is 4 GiB or longer";

template <typename Handler>
bool run_parser(std::string_view text, Handler& handler) {
    handler.source = text;
    // The library skips a leading byte-order mark, which JSON text may not
    // hold: only white space surrounds the value.
    if (text.starts_with("\xEF\xBB\xBF")) {
        handler.error = "parse error at line 1, column 1: syntax error while parsing value - invalid literal";
        return false;
    }
    CountingIterator first(text.data(), &handler.taken);
    CountingIterator last(text.data() + text.size(), &handler.taken);
    return json::sax_parse(first, last, &handler);
}

}  // namespace

namespace json_detail {

struct EventCollector : PositionedHandler {
    JsonEventStream* out;
    std::vector<std::size_t> open;  // indices of the open containers' begin events
    using Kind = JsonEvent::Kind;

    bool push(Kind kind, std::size_t at) {
        JsonEvent event;
        event.kind = kind;
        event.last_byte = static_cast<std::uint32_t>(at);
        out->events_.push_back(event);
        return true;
    }
    bool push_text(Kind kind, std::string_view text, std::size_t at, std::uint64_t bits = 0) {
        JsonEvent event;
        event.kind = kind;
        event.bits = bits;
        event.text_begin = static_cast<std::uint32_t>(out->strings_.size());
        event.text_size = static_cast<std::uint32_t>(text.size());
        event.last_byte = static_cast<std::uint32_t>(at);
        out->strings_.append(text);
        out->events_.push_back(event);
        return true;
    }

    bool null() { return push(Kind::null, last_byte()); }
    bool boolean(bool value) {
        push(Kind::boolean, last_byte());
        out->events_.back().boolean = value;
        return true;
    }
    bool number_integer(json::number_integer_t value) {
        // The only negative-integer text of value 0 is "-0": a negative zero.
        if (value == 0) return push_text(Kind::floating, "-0", number_last_byte(), std::bit_cast<std::uint64_t>(-0.0));
        push(Kind::negative_integer, number_last_byte());
        out->events_.back().bits = std::bit_cast<std::uint64_t>(value);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t value) {
        push(Kind::integer, number_last_byte());
        out->events_.back().bits = value;
        return true;
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return push_text(Kind::floating, text, number_last_byte(), std::bit_cast<std::uint64_t>(value));
    }
    bool string(json::string_t& value) { return push_text(Kind::string, value, last_byte()); }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t& value) { return push_text(Kind::key, value, last_byte()); }
    bool start_object(std::size_t) { return begin(Kind::object_begin); }
    bool end_object() { return end(Kind::object_end); }
    bool start_array(std::size_t) { return begin(Kind::array_begin); }
    bool end_array() { return end(Kind::array_end); }

    bool begin(Kind kind) {
        open.push_back(out->events_.size());
        return push(kind, last_byte());
    }
    bool end(Kind kind) {
        out->events_[open.back()].bits = out->events_.size();
        open.pop_back();
        return push(kind, last_byte());
    }
};

}  // namespace json_detail

std::expected<JsonEventStream, std::string> JsonEventStream::parse(std::string_view text) {
    if (text.size() > max_text_size) return std::unexpected(std::string(too_long));
    JsonEventStream stream;
    stream.source_ = text;
    if (!json_detail::read_events_fast(text, stream.events_, stream.strings_)) return parse_reference(text);
    stream.push_end_of_text();
    return stream;
}

std::expected<JsonEventStream, std::string> JsonEventStream::parse_reference(std::string_view text) {
    if (text.size() > max_text_size) return std::unexpected(std::string(too_long));
    JsonEventStream stream;
    stream.source_ = text;
    json_detail::EventCollector collector;
    collector.out = &stream;
    if (!run_parser(text, collector)) return std::unexpected(std::move(collector.error));
    stream.push_end_of_text();
    return stream;
}

const JsonEvent* JsonEventStream::top_level_member(std::string_view key) const {
    if (events_.front().kind != JsonEvent::Kind::object_begin) return nullptr;
    const JsonEvent* found = nullptr;
    std::size_t at = 1;
    for (; events_[at].kind == JsonEvent::Kind::key; at = after_value(at + 1))
        if (text(events_[at]) == key) found = &events_[at + 1];
    return found;
}

bool JsonEventStream::same_events(const JsonEventStream& other) const {
    return std::ranges::equal(events_, other.events_, [&](const JsonEvent& a, const JsonEvent& b) {
        return a.kind == b.kind && a.boolean == b.boolean && a.bits == b.bits && a.last_byte == b.last_byte &&
               text(a) == other.text(b);
    });
}

void JsonEventStream::push_end_of_text() {
    JsonEvent end;
    end.last_byte = static_cast<std::uint32_t>(source_.empty() ? 0 : source_.size() - 1);
    events_.push_back(end);
}

void JsonEventStream::skip_value() {
    if (peek().kind == JsonEvent::Kind::end_of_text) return;
    next_ = after_value(next_);
}

bool JsonEventStream::fail(const JsonEvent& at, std::string_view message) {
    error_ = std::string(message) + position_text(source_, at.last_byte);
    return false;
}

bool JsonEventStream::wrong_kind(const JsonEvent& at, std::string_view expected, std::string_view key) {
    std::string found;
    switch (at.kind) {
        case JsonEvent::Kind::null:
            found = "null";
            break;
        case JsonEvent::Kind::boolean:
            found = at.boolean ? "the boolean true" : "the boolean false";
            break;
        case JsonEvent::Kind::integer:
            found = "the integer " + std::to_string(at.bits);
            break;
        case JsonEvent::Kind::negative_integer:
            found = "the integer " + std::to_string(at.negative());
            break;
        case JsonEvent::Kind::floating:
            found = "the number " + shortened(text(at), 40);
            break;
        case JsonEvent::Kind::string:
            found = "a string";
            break;
        case JsonEvent::Kind::object_begin:
            found = "an object";
            break;
        case JsonEvent::Kind::array_begin:
            found = "an array";
            break;
        default:
            found = "the end of the text";
            break;
    }
    std::string message = key.empty() ? std::string() : "invalid value for " + json_detail::quoted_key(key) + ": ";
    message += "expected " + std::string(expected) + ", found " + found;
    return fail(at, message);
}

namespace json_detail {

std::string quoted_key(std::string_view key) {
    std::string out;
    append_json_string(out, shortened(key, 80));
    return out;
}

std::string integer_kind(bool is_signed, int bits) {
    return std::string(is_signed ? "a signed " : "an unsigned ") + std::to_string(bits) + "-bit integer";
}

}  // namespace json_detail

namespace {

// Builds the generic value; containers stay open on a stack of pointers into
// the tree (a parent never grows while one of its children is open).
struct ValueBuilder : PositionedHandler {
    json root;
    std::vector<json*> open;
    std::string pending_key;

    json* place(json value) {
        if (open.empty()) {
            root = std::move(value);
            return &root;
        }
        json* parent = open.back();
        if (parent->is_array()) {
            auto& array = parent->get_ref<json::array_t&>();
            array.push_back(std::move(value));
            return &array.back();
        }
        json& slot = parent->get_ref<json::object_t&>()[pending_key];
        slot = std::move(value);
        return &slot;
    }

    bool null() { return place(nullptr), true; }
    bool boolean(bool value) { return place(value), true; }
    bool number_integer(json::number_integer_t value) { return place(value == 0 ? json(-0.0) : json(value)), true; }
    bool number_unsigned(json::number_unsigned_t value) { return place(value), true; }
    bool number_float(json::number_float_t value, const json::string_t&) { return place(value), true; }
    bool string(json::string_t& value) { return place(std::move(value)), true; }
    bool binary(json::binary_t&) { return true; }
    bool key(json::string_t& value) {
        pending_key = std::move(value);
        return true;
    }
    bool start_object(std::size_t) { return open.push_back(place(json::object())), true; }
    bool start_array(std::size_t) { return open.push_back(place(json::array())), true; }
    bool end_object() { return open.pop_back(), true; }
    bool end_array() { return open.pop_back(), true; }
};

}  // namespace

std::expected<nlohmann::json, std::string> read_json_value(std::string_view text) {
    ValueBuilder builder;
    if (!run_parser(text, builder)) return std::unexpected(std::move(builder.error));
    return std::move(builder.root);
}

}  // namespace vaelmoor

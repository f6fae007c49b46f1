#include "core/json_record.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "core/ascii.hpp"
#include "core/json_plain_run.hpp"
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

// Reads well-formed JSON straight from its bytes into the events that the
// library's reader would give for it, position for position. It has no error
// texts of its own: on anything it does not take it stops, and the library's
// reader reads the text again.
class FastEventReader {
public:
    using Kind = JsonEvent::Kind;

    FastEventReader(std::string_view text, JsonEventStream& out)
        : text_(text), events_(out.events_), strings_(out.strings_) {}

    bool run() {
        // A byte-order mark, and whatever else starts that way, is left to
        // the library's reader.
        if (!text_.empty() && static_cast<unsigned char>(text_[0]) == 0xEF) return false;
        events_.reserve(text_.size() / 12 + 4);
        skip_space();
        for (;;) {
            switch (value()) {
                case Step::failed:
                    return false;
                case Step::opened:
                    continue;
                case Step::done:
                    break;
            }
            if (!after_value()) return false;
            if (open_.empty()) return true;
        }
    }

private:
    enum class Step { failed, done, opened };

    bool at_end() const { return at_ >= text_.size(); }
    char current() const { return text_[at_]; }
    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    void skip_space() {
        while (!at_end()) {
            const char c = current();
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++at_;
        }
    }

    JsonEvent& push(Kind kind, std::size_t last_byte) {
        JsonEvent& event = events_.emplace_back();
        event.kind = kind;
        event.last_byte = static_cast<std::uint32_t>(last_byte);
        return event;
    }
    // The text decoded into the strings from `text_begin` on.
    void push_text(Kind kind, std::size_t text_begin, std::size_t last_byte, std::uint64_t bits = 0) {
        JsonEvent& event = push(kind, last_byte);
        event.bits = bits;
        event.text_begin = static_cast<std::uint32_t>(text_begin);
        event.text_size = static_cast<std::uint32_t>(strings_.size() - text_begin);
    }
    // The text as it stands in the source, with no copy.
    void push_source_text(Kind kind, std::size_t begin, std::size_t end, std::size_t last_byte,
                          std::uint64_t bits = 0) {
        JsonEvent& event = push(kind, last_byte);
        event.bits = bits;
        event.in_source = true;
        event.text_begin = static_cast<std::uint32_t>(begin);
        event.text_size = static_cast<std::uint32_t>(end - begin);
    }

    // One value, or the opening of a container that holds one or more.
    Step value() {
        if (at_end()) return Step::failed;
        switch (current()) {
            case '{':
                return open(Kind::object_begin, Kind::object_end, '}');
            case '[':
                return open(Kind::array_begin, Kind::array_end, ']');
            case '"':
                return string(Kind::string) ? Step::done : Step::failed;
            case 't':
                return literal("true", Kind::boolean, true);
            case 'f':
                return literal("false", Kind::boolean, false);
            case 'n':
                return literal("null", Kind::null, false);
            default:
                return number() ? Step::done : Step::failed;
        }
    }

    Step open(Kind begin, Kind end, char closing) {
        open_.push_back(events_.size());
        push(begin, at_);
        ++at_;
        skip_space();
        if (!at_end() && current() == closing) {
            close(end);
            return Step::done;
        }
        if (begin == Kind::object_begin && !member_key()) return Step::failed;
        return Step::opened;
    }

    void close(Kind end) {
        events_[open_.back()].bits = events_.size();
        open_.pop_back();
        push(end, at_);
        ++at_;
    }

    // After a complete value: the containers it closes, then the separator
    // before the next member or element. True with nothing left open only at
    // the end of the text.
    bool after_value() {
        for (;;) {
            skip_space();
            if (open_.empty()) return at_end();
            if (at_end()) return false;
            const bool in_object = events_[open_.back()].kind == Kind::object_begin;
            const char c = current();
            if (c == ',') {
                ++at_;
                skip_space();
                return !in_object || member_key();
            }
            if (c != (in_object ? '}' : ']')) return false;
            close(in_object ? Kind::object_end : Kind::array_end);
        }
    }

    bool member_key() {
        if (at_end() || current() != '"' || !string(Kind::key)) return false;
        skip_space();
        if (at_end() || current() != ':') return false;
        ++at_;
        skip_space();
        return true;
    }

    Step literal(std::string_view word, Kind kind, bool boolean) {
        if (text_.substr(at_, word.size()) != word) return Step::failed;
        at_ += word.size();
        push(kind, at_ - 1).boolean = boolean;
        return Step::done;
    }

    bool hex4(std::uint32_t& value) {
        if (text_.size() - at_ < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit_value(text_[at_++]);
            if (digit < 0) return false;
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    void append_utf8(std::uint32_t code_point) {
        if (code_point < 0x80) {
            strings_.push_back(static_cast<char>(code_point));
        } else if (code_point < 0x800) {
            strings_.push_back(static_cast<char>(0xC0 | code_point >> 6));
            strings_.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
        } else if (code_point < 0x10000) {
            strings_.push_back(static_cast<char>(0xE0 | code_point >> 12));
            strings_.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
            strings_.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
        } else {
            strings_.push_back(static_cast<char>(0xF0 | code_point >> 18));
            strings_.push_back(static_cast<char>(0x80 | (code_point >> 12 & 0x3F)));
            strings_.push_back(static_cast<char>(0x80 | (code_point >> 6 & 0x3F)));
            strings_.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
        }
    }

    // The escape after a backslash, decoded; a surrogate only as a pair.
    bool escape() {
        if (at_end()) return false;
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                strings_.push_back(c);
                return true;
            case 'b':
                strings_.push_back('\b');
                return true;
            case 'f':
                strings_.push_back('\f');
                return true;
            case 'n':
                strings_.push_back('\n');
                return true;
            case 'r':
                strings_.push_back('\r');
                return true;
            case 't':
                strings_.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t code_point = 0;
        if (!hex4(code_point) || (code_point >= 0xDC00 && code_point <= 0xDFFF)) return false;
        if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return false;
            at_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(code_point);
        return true;
    }

    bool string(Kind kind) {
        ++at_;  // the opening quotation mark
        const std::size_t begin = strings_.size();
        const std::size_t source_begin = at_;
        bool escaped = false;
        std::size_t plain_from = at_;
        for (;;) {
            if (at_end()) return false;
            const auto c = static_cast<unsigned char>(current());
            if (c == '"') {
                if (escaped) {
                    strings_.append(text_.substr(plain_from, at_ - plain_from));
                    push_text(kind, begin, at_);
                } else {
                    push_source_text(kind, source_begin, at_, at_);
                }
                ++at_;
                return true;
            }
            if (c == '\\') {
                escaped = true;
                strings_.append(text_.substr(plain_from, at_ - plain_from));
                ++at_;
                if (!escape()) return false;
                plain_from = at_;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                at_ += 1 + json_plain_run(text_.substr(at_ + 1), true);
            } else {
                const auto sequence = decode_utf8_sequence(text_.substr(at_));
                if (!sequence) return false;
                at_ += sequence->length;
            }
        }
    }

    bool digits() {
        if (at_end() || !is_digit(current())) return false;
        while (!at_end() && is_digit(current())) ++at_;
        return true;
    }

    // Integers that fit 64 bits as such, "-0" and everything else as a
    // double, read from the same text the library would read.
    bool number() {
        const std::size_t start = at_;
        const bool negative = current() == '-';
        if (negative) ++at_;
        if (at_end()) return false;
        if (current() == '0')
            ++at_;
        else if (!digits())
            return false;
        bool integral = true;
        if (!at_end() && current() == '.') {
            ++at_;
            if (!digits()) return false;
            integral = false;
        }
        if (!at_end() && (current() == 'e' || current() == 'E')) {
            ++at_;
            if (!at_end() && (current() == '+' || current() == '-')) ++at_;
            if (!digits()) return false;
            integral = false;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        const std::size_t last_byte = at_ - 1;
        if (integral && negative) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last && value != 0) {
                push(Kind::negative_integer, last_byte).bits = std::bit_cast<std::uint64_t>(value);
                return true;
            }
        } else if (integral) {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (error == std::errc() && end == last) {
                push(Kind::integer, last_byte).bits = value;
                return true;
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || !std::isfinite(value)) return false;
        push_source_text(Kind::floating, start, at_, last_byte, std::bit_cast<std::uint64_t>(value));
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::vector<JsonEvent>& events_;
    std::string& strings_;
    std::vector<std::size_t> open_;  // indices of the open containers' begin events
};

std::expected<JsonEventStream, std::string> JsonEventStream::parse(std::string_view text) {
    if (text.size() > max_text_size) return std::unexpected(std::string(too_long));
    JsonEventStream stream;
    stream.source_ = text;
    if (!FastEventReader(text, stream).run()) return parse_reference(text);
    stream.push_end_of_text();
    return stream;
}

std::expected<JsonEventStream, std::string> JsonEventStream::parse_reference(std::string_view text) {
    if (text.size() > max_text_size) return std::unexpected(std::string(too_long));
    JsonEventStream stream;
    stream.source_ = text;
    EventCollector collector;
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
    std::string message = key.empty() ? std::string() : "invalid value for " + quoted_key(key) + ": ";
    message += "expected " + std::string(expected) + ", found " + found;
    return fail(at, message);
}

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

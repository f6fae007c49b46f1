#include "core/json_fast_reader.hpp"

#include <bit>
#include <charconv>
#include <cstdint>

#include "core/ascii.hpp"
#include "core/json_plain_run.hpp"
#include "core/utf8.hpp"

namespace vaelmoor::json_detail {
namespace {

class FastEventReader {
public:
    using Kind = JsonEvent::Kind;

    FastEventReader(std::string_view text, std::vector<JsonEvent>& events, std::string& strings)
        : text_(text), events_(events), strings_(strings) {}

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

}  // namespace

bool read_events_fast(std::string_view text, std::vector<JsonEvent>& events, std::string& strings) {
    return FastEventReader(text, events, strings).run();
}

}  // namespace vaelmoor::json_detail

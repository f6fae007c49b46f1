/*
 * Turns JSON values into compact text of a fixed form: no white space between tokens and object
 * keys in byte order. The input is either a generic value tree or a stream of parse events, and
 * both writers pass strings and numbers to the same appenders, which add to the caller's string.
 * In each writer a `write` step emits a scalar whole, or an opening bracket plus a frame on a
 * stack; a loop then adds commas, keys and closing brackets until the stack is empty. The tree
 * holds its keys in order already, while events come in source order and are sorted object by
 * object.
 */
#include "core/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/json_plain_run.hpp"

namespace vaelmoor {

// Bytes from 0x20 up, other than the quote and the backslash, pass through as they are, so UTF-8
// sequences are copied without being decoded or checked.
void append_json_string(std::string& out, std::string_view text) {
    constexpr std::string_view hex = "0123456789abcdef";
    out.push_back('"');
    // Most texts need no escape at all: one look, one copy.
    std::size_t plain_from = 0;
    // The bytes before the offset returned here are not tested again but are still copied, since
    // plain_from stays 0. If the offset is the text's size, the loop never runs and the append
    // after it copies everything.
    for (std::size_t i = json_plain_run(text, false); i < text.size(); ++i) {
        // With a signed char, bytes from 0x80 up would be negative, fail the 0x20 test and index
        // `hex` out of range.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Flushes the plain stretch before this byte; plain_from then skips the byte itself, which
        // the switch writes in escaped form.
        out.append(text.substr(plain_from, i - plain_from));
        plain_from = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0x0F]);
        }
    }
    out.append(text.substr(plain_from));
    out.push_back('"');
}

// Positional notation always keeps a point with a digit after it, so the double 5 becomes 5.0 and
// does not read back as an integer.
void append_json_double(std::string& out, double value) {
    if (value == 0) {
        out.append(std::signbit(value) ? "-0.0" : "0.0");
        return;
    }
    // Shortest round-trip digits in the form [-]d[.ddd]e(+|-)xx.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.front() == '-') {
        out.push_back('-');
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits(1, text[0]);
    // A single digit has no point after it, as in 5e-07 where e is 1; e - 2 would then wrap round
    // and pull exponent characters into the digits.
    if (e > 1) digits.append(text.substr(2, e - 2));
    std::string_view exponent_text = text.substr(e + 1);
    const bool negative_exponent = exponent_text.front() == '-';
    // std::from_chars accepts no leading plus sign, so the sign is removed here and applied by
    // hand.
    exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    if (negative_exponent) exponent = -exponent;

    // The value is 0.d1..dn x 10^k.
    const int n = static_cast<int>(digits.size());
    // Moving the point in front of the first digit raises the exponent by one: 12.5 is 1.25e+01,
    // so digits is 125, n is 3 and k is 2.
    const int k = exponent + 1;
    // Whole numbers of up to 16 digits: 1e15 has k = 16 and gets 15 zeros, while 1e16 has k = 17
    // and takes the exponent form.
    if (k - n >= 0 && k <= 16) {
        out.append(digits);
        out.append(static_cast<std::size_t>(k - n), '0');
        out.append(".0");
    } else if (k > 0 && k <= 16) {
        // Here k < n, so at least one digit follows the point: 125 with k = 2 gives 12.5.
        out.append(digits, 0, static_cast<std::size_t>(k));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(k));
    } else if (k > -5 && k <= 0) {
        out.append("0.");
        // 1e-05 has k = -4 and becomes 0.00001; 1e-06 has k = -5 and is written 1e-6 by the last
        // branch.
        out.append(static_cast<std::size_t>(-k), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.append(std::to_string(k - 1));
    }
}

namespace {

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

std::string canonical_json(const nlohmann::json& value) {
    using json = nlohmann::json;
    std::string out;
    out.reserve(128);

    // One frame per open container; the writer walks them without recursion
    // so that no nesting depth can exhaust the stack.
    struct Frame {
        const json* node;
        // Only the iterator that matches the node's kind is used; the other stays
        // value-initialized.
        json::object_t::const_iterator member;
        json::array_t::const_iterator element;
        bool first = true;
    };
    std::vector<Frame> open;

    const auto write = [&](const json& v) {
        switch (v.type()) {
            case json::value_t::object:
                out.push_back('{');
                open.push_back({&v, v.get_ref<const json::object_t&>().begin(), {}});
                break;
            case json::value_t::array:
                out.push_back('[');
                open.push_back({&v, {}, v.get_ref<const json::array_t&>().begin()});
                break;
            case json::value_t::string:
                append_json_string(out, v.get_ref<const std::string&>());
                break;
            case json::value_t::boolean:
                out.append(v.get<bool>() ? "true" : "false");
                break;
            case json::value_t::number_integer:
                append_integer(out, v.get<std::int64_t>());
                break;
            case json::value_t::number_unsigned:
                append_integer(out, v.get<std::uint64_t>());
                break;
            case json::value_t::number_float:
                append_json_double(out, v.get<double>());
                break;
            case json::value_t::null:
            case json::value_t::binary:
            case json::value_t::discarded:
                // JSON has no form for binary or discarded values, so they become null too.
                out.append("null");
                break;
        }
    };

    write(value);
    // Each turn writes one child or closes one container. For {"a":[1,2]} the turns add "a":[ then
    // 1 then ,2 then ] and finally }.
    while (!open.empty()) {
        Frame& frame = open.back();
        const json* child = nullptr;
        if (frame.node->is_object()) {
            if (frame.member == frame.node->get_ref<const json::object_t&>().end()) {
                out.push_back('}');
                open.pop_back();
                continue;
            }
            if (!frame.first) out.push_back(',');
            append_json_string(out, frame.member->first);
            out.push_back(':');
            child = &frame.member->second;
            ++frame.member;
        } else {
            if (frame.element == frame.node->get_ref<const json::array_t&>().end()) {
                out.push_back(']');
                open.pop_back();
                continue;
            }
            if (!frame.first) out.push_back(',');
            child = &*frame.element;
            ++frame.element;
        }
        frame.first = false;
        write(*child);  // may grow `open`, so `frame` is not used after this
    }
    return out;
}

// Works straight from the events, without building a tree. `omitted_member` applies to the
// outermost object alone and has no effect when the text is not an object.
std::string canonical_json(const JsonEventStream& stream, std::optional<std::string_view> omitted_member) {
    using Kind = JsonEvent::Kind;
    const auto& events = stream.events();
    std::string out;
    // Without white space the text is rarely longer than its source: one
    // block, never copied as it grows.
    out.reserve(events.back().last_byte + 1);

    struct Member {
        std::string_view key;
        std::size_t value;  // index of the value's first event
    };
    // The members of every open object, innermost last: each object sorts
    // its own range, which ends the vector while it is open.
    std::vector<Member> members;
    struct Frame {
        bool object;
        // Indices rather than iterators, because `members` can reallocate while outer objects are
        // still open.
        std::size_t next;  // objects: into `members`; arrays: into `events`
        std::size_t end;
        std::size_t members_from;
        bool first = true;
    };
    std::vector<Frame> open;

    const auto write = [&](std::size_t at) {
        const auto& event = events[at];
        switch (event.kind) {
            case Kind::object_begin: {
                out.push_back('{');
                const std::size_t from = members.size();
                // k moves from key to key: after_value steps over the whole value at k + 1, so the
                // members of a nested object are collected only when that object is itself
                // written.
                for (std::size_t k = at + 1; events[k].kind == Kind::key; k = stream.after_value(k + 1)) {
                    const std::string_view key = stream.text(events[k]);
                    // `open` is empty here only for the root, whose frame is pushed after this
                    // loop. A member of the same name deeper down is kept; at the root every
                    // occurrence is dropped.
                    if (!(open.empty() && omitted_member && key == *omitted_member)) members.push_back({key, k + 1});
                }
                // Byte order of the keys; of a key given twice, the later value.
                const auto range =
                    std::ranges::subrange(members.begin() + static_cast<std::ptrdiff_t>(from), members.end());
                // Event indices break ties, so equal keys end up side by side with the latest
                // last, and the result does not depend on the sort being stable.
                const auto before = [](const Member& a, const Member& b) {
                    return a.key != b.key ? a.key < b.key : a.value < b.value;
                };
                // Texts that our own tools signed come in this order already.
                if (!std::ranges::is_sorted(range, before)) std::ranges::sort(range, before);
                std::size_t kept = from;
                for (std::size_t i = from; i < members.size(); ++i) {
                    // Keeps the last of each run of equal keys: b:1, a:2, a:3 sorts to a:2, a:3,
                    // b:1 and shrinks to a:3, b:1. Since kept never passes i, no unread entry is
                    // overwritten.
                    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
                    members[kept++] = members[i];
                }
                members.resize(kept);
                open.push_back({true, from, kept, from});
                break;
            }
            case Kind::array_begin:
                out.push_back('[');
                // For an array, `bits` is the index of its end event; an empty array therefore
                // starts with next equal to end and closes on the next turn.
                open.push_back({false, at + 1, static_cast<std::size_t>(event.bits), 0});
                break;
            case Kind::string:
                append_json_string(out, stream.text(event));
                break;
            case Kind::boolean:
                out.append(event.boolean ? "true" : "false");
                break;
            case Kind::integer:
                append_integer(out, event.bits);
                break;
            case Kind::negative_integer:
                append_integer(out, event.negative());
                break;
            case Kind::floating:
                append_json_double(out, event.floating());
                break;
            default:
                out.append("null");
                break;
        }
    };

    write(0);
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.next == frame.end) {
            out.push_back(frame.object ? '}' : ']');
            // Drops this object's range, so that the enclosing object's range ends the vector
            // again.
            if (frame.object) members.resize(frame.members_from);
            open.pop_back();
            continue;
        }
        if (!frame.first) out.push_back(',');
        frame.first = false;
        std::size_t value = 0;
        if (frame.object) {
            const Member& member = members[frame.next++];
            append_json_string(out, member.key);
            out.push_back(':');
            // The index is copied out because `write` may grow `members` and leave the reference
            // dangling.
            value = member.value;
        } else {
            value = frame.next;
            frame.next = stream.after_value(value);
        }
        write(value);  // may grow `open`, so `frame` is not used after this
    }
    return out;
}

}  // namespace vaelmoor

#pragma once

// Reading JSON records: one set of rules for every record the launcher reads
// from a peer or a file.
//
//  - Unknown keys are skipped together with their values, whatever they are.
//  - A known key given twice refuses the text, naming the key.
//  - A std::optional member takes null as absent; every other member refuses
//    null like any other value of the wrong kind.
//  - A record may also be written as a JSON array of its fields in
//    declaration order; too short or too long an array is refused.
//  - A value of the wrong kind refuses the text.
//  - Only white space may follow the value.
// Error texts name the key or the record ("struct Manifest", "struct FileInfo
// with 5 elements") and end with " at line L, column C", the position of the
// last byte of the offending token.
//
// Declaring a record, in the namespace vaelmoor:
//
//   template <> struct JsonRecord<FileInfo> {
//       static constexpr std::string_view name = "FileInfo";
//       // In array form the first four elements are needed (default: all).
//       static constexpr std::size_t min_array_elements = 4;
//       static inline const auto fields = std::tuple{
//           json_required("hash", &FileInfo::hash),
//           json_optional("compressed", &FileInfo::compressed),
//           json_optional("retries", &FileInfo::retries, 3),  // explicit default
//       };
//   };
//
//   std::expected<FileInfo, std::string> info = read_json_record<FileInfo>(text);
//
// An optional field that is left out gets the default given with it, else the
// member's initializer. Members may be std::string, bool, integers (checked
// against their range), double, std::optional<T>, std::vector<T>, std::map or
// std::unordered_map from std::string to T (a key given twice there keeps the
// later value), and other records.

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vaelmoor {

template <typename T>
struct JsonRecord;

template <typename Owner, typename Member>
struct JsonField {
    std::string_view name;
    Member Owner::*member;
    bool required;
    std::optional<Member> fallback;
};

template <typename Owner, typename Member>
JsonField<Owner, Member> json_required(std::string_view name, Member Owner::*member) {
    return {name, member, true, std::nullopt};
}

template <typename Owner, typename Member>
JsonField<Owner, Member> json_optional(std::string_view name, Member Owner::*member) {
    return {name, member, false, std::nullopt};
}

template <typename Owner, typename Member, typename Default>
JsonField<Owner, Member> json_optional(std::string_view name, Member Owner::*member, Default&& fallback) {
    return {name, member, false, Member(std::forward<Default>(fallback))};
}

// The whole text as one generic value, under the same syntax rules and error
// texts as the records. Objects keep their keys in byte order, a key given
// twice keeps its later value, and the integer text -0 reads as the double
// -0.0 (so that no sign is lost).
std::expected<nlohmann::json, std::string> read_json_value(std::string_view text);

namespace json_detail {
struct EventCollector;
}

// One token of a JSON text, as both readers give it.
struct JsonEvent {
    enum class Kind : std::uint8_t {
        null,
        boolean,
        integer,           // non-negative, in `bits`
        negative_integer,  // in `bits` as two's complement
        floating,          // the double in `bits`; its source text in the text slice
        string,
        key,
        object_begin,
        object_end,
        array_begin,
        array_end,
        end_of_text,
    };
    Kind kind = Kind::end_of_text;
    bool boolean = false;
    // The text slice is in the source itself (a string without escapes, a
    // number's text) rather than in the decoded strings.
    bool in_source = false;
    // Offsets fit 32 bits: a text of 4 GiB or more is refused.
    std::uint32_t text_begin = 0;
    std::uint32_t text_size = 0;
    std::uint32_t last_byte = 0;  // offset of the token's last byte in the source
    // The number's bits as above; for object_begin and array_begin, the index
    // of the matching end event.
    std::uint64_t bits = 0;

    std::int64_t negative() const { return std::bit_cast<std::int64_t>(bits); }
    double floating() const { return std::bit_cast<double>(bits); }
};

// The events of one syntactically valid text, read in one go, with a cursor
// for the record readers below. It refers to the source text, which must
// outlive it.
class JsonEventStream {
public:
    // A reader of our own takes every well-formed text in one pass; whatever
    // it does not take, errors above all, goes to the library's reader, whose
    // verdict and error texts stand.
    static std::expected<JsonEventStream, std::string> parse(std::string_view text);
    // Both refuse a text of 4 GiB or more, which no peer of ours sends.
    // The library's reader alone, which `parse` must always agree with.
    static std::expected<JsonEventStream, std::string> parse_reference(std::string_view text);

    const JsonEvent& peek() const { return events_[next_]; }
    void advance() {
        if (next_ + 1 < events_.size()) ++next_;
    }
    std::string_view text(const JsonEvent& event) const {
        return (event.in_source ? source_ : std::string_view(strings_)).substr(event.text_begin, event.text_size);
    }
    // Moves past one whole value, however deeply nested.
    void skip_value();
    // Back to the first event, with no error, for another reading.
    void rewind() {
        next_ = 0;
        error_.clear();
    }

    // Every event, the last one end_of_text.
    const std::vector<JsonEvent>& events() const { return events_; }
    // The index of the event after the value whose first event is at `index`.
    std::size_t after_value(std::size_t index) const {
        const JsonEvent& event = events_[index];
        const bool container =
            event.kind == JsonEvent::Kind::object_begin || event.kind == JsonEvent::Kind::array_begin;
        return static_cast<std::size_t>(container ? event.bits : index) + 1;
    }
    // The value of the last member named `key` of the top-level object; none
    // when the text is no object or has no such member.
    const JsonEvent* top_level_member(std::string_view key) const;

    // The same events with the same texts and positions.
    bool same_events(const JsonEventStream& other) const;

    // Records `message` and the position of `at` as the error; returns false.
    bool fail(const JsonEvent& at, std::string_view message);
    // "invalid value for "key": expected ..., found ..." (without the key
    // part when `key` is empty); returns false.
    bool wrong_kind(const JsonEvent& at, std::string_view expected, std::string_view key);
    const std::string& error() const { return error_; }

private:
    void push_end_of_text();

    std::string_view source_;
    std::string strings_;
    std::vector<JsonEvent> events_;
    std::size_t next_ = 0;
    std::string error_;

    friend struct json_detail::EventCollector;
};

namespace json_detail {

// A key quoted and escaped for an error text, cut short when very long.
std::string quoted_key(std::string_view key);
std::string integer_kind(bool is_signed, int bits);

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T, typename A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <typename T>
struct is_string_map : std::false_type {};
template <typename V, typename C, typename A>
struct is_string_map<std::map<std::string, V, C, A>> : std::true_type {};
template <typename V, typename H, typename E, typename A>
struct is_string_map<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};

template <typename T>
concept json_record = requires {
    JsonRecord<T>::name;
    JsonRecord<T>::fields;
};

template <typename T>
inline constexpr bool unsupported = false;

template <typename Fields>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<Fields>>;

// Calls `f` with the field at `index`; returns what `f` returns.
template <typename Fields, typename F>
bool with_field(const Fields& fields, std::size_t index, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool result = false;
        ((I == index ? (result = f(std::get<I>(fields)), true) : false) || ...);
        return result;
    }
    (std::make_index_sequence<field_count<Fields>>{});
}

template <typename T>
bool read_value(JsonEventStream& in, T& out, std::string_view key);

template <typename Record>
void apply_default(Record& record, const auto& field) {
    if (field.fallback) record.*field.member = *field.fallback;
}

inline std::string elements(std::size_t n) { return std::to_string(n) + (n == 1 ? " element" : " elements"); }

template <json_record T>
bool read_record(JsonEventStream& in, T& out, std::string_view key) {
    using Description = JsonRecord<T>;
    using Kind = JsonEvent::Kind;
    const auto& fields = Description::fields;
    constexpr std::size_t count = field_count<decltype(Description::fields)>;
    const auto record_name = [] { return "struct " + std::string(Description::name); };

    T record{};
    const JsonEvent& first = in.peek();
    if (first.kind == Kind::object_begin) {
        const auto names =
            std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.name...}; }, fields);
        std::array<bool, count> seen{};
        in.advance();
        while (in.peek().kind == Kind::key) {
            const JsonEvent& key_event = in.peek();
            const std::string_view name = in.text(key_event);
            std::size_t index = 0;
            while (index < count && names[index] != name) ++index;
            in.advance();
            if (index == count) {
                in.skip_value();
                continue;
            }
            if (seen[index]) return in.fail(key_event, "duplicate key " + quoted_key(name));
            seen[index] = true;
            const bool ok = with_field(
                fields, index, [&](const auto& field) { return read_value(in, record.*field.member, field.name); });
            if (!ok) return false;
        }
        const JsonEvent& end = in.peek();
        for (std::size_t index = 0; index < count; ++index) {
            if (seen[index]) continue;
            const bool ok = with_field(fields, index, [&](const auto& field) {
                if (field.required)
                    return in.fail(end, "missing key " + quoted_key(field.name) + " in " + record_name());
                apply_default(record, field);
                return true;
            });
            if (!ok) return false;
        }
        in.advance();
    } else if (first.kind == Kind::array_begin) {
        constexpr std::size_t needed = [] {
            if constexpr (requires { Description::min_array_elements; })
                return Description::min_array_elements;
            else
                return count;
        }();
        const auto shape = [&] { return record_name() + " with " + elements(count); };
        in.advance();
        std::size_t given = 0;
        for (std::size_t index = 0; index < count; ++index) {
            const bool ok = with_field(fields, index, [&](const auto& field) {
                if (in.peek().kind == Kind::array_end) {
                    apply_default(record, field);
                    return true;
                }
                ++given;
                return read_value(in, record.*field.member, field.name);
            });
            if (!ok) return false;
        }
        if (in.peek().kind != Kind::array_end) {
            while (in.peek().kind != Kind::array_end) {
                in.skip_value();
                ++given;
            }
            return in.fail(in.peek(), "expected " + shape() + ", found an array of " + elements(given));
        }
        if (given < needed) return in.fail(in.peek(), "expected " + shape() + ", found an array of " + elements(given));
        in.advance();
    } else {
        return in.wrong_kind(first, record_name(), key);
    }
    out = std::move(record);
    return true;
}

template <typename T>
bool read_value(JsonEventStream& in, T& out, std::string_view key) {
    using Kind = JsonEvent::Kind;
    const JsonEvent& event = in.peek();
    if constexpr (is_optional<T>::value) {
        if (event.kind == Kind::null) {
            out.reset();
            in.advance();
            return true;
        }
        typename T::value_type value{};
        if (!read_value(in, value, key)) return false;
        out = std::move(value);
        return true;
    } else if constexpr (std::same_as<T, std::string>) {
        if (event.kind != Kind::string) return in.wrong_kind(event, "a string", key);
        out = std::string(in.text(event));
    } else if constexpr (std::same_as<T, bool>) {
        if (event.kind != Kind::boolean) return in.wrong_kind(event, "a boolean", key);
        out = event.boolean;
    } else if constexpr (std::integral<T>) {
        const bool fits = (event.kind == Kind::integer && std::in_range<T>(event.bits)) ||
                          (event.kind == Kind::negative_integer && std::in_range<T>(event.negative()));
        if (!fits) return in.wrong_kind(event, integer_kind(std::is_signed_v<T>, sizeof(T) * 8), key);
        out = event.kind == Kind::integer ? static_cast<T>(event.bits) : static_cast<T>(event.negative());
    } else if constexpr (std::floating_point<T>) {
        if (event.kind == Kind::integer)
            out = static_cast<T>(event.bits);
        else if (event.kind == Kind::negative_integer)
            out = static_cast<T>(event.negative());
        else if (event.kind == Kind::floating)
            out = static_cast<T>(event.floating());
        else
            return in.wrong_kind(event, "a number", key);
    } else if constexpr (is_vector<T>::value) {
        if (event.kind != Kind::array_begin) return in.wrong_kind(event, "an array", key);
        in.advance();
        out.clear();
        while (in.peek().kind != Kind::array_end) {
            typename T::value_type element{};
            if (!read_value(in, element, key)) return false;
            out.push_back(std::move(element));
        }
    } else if constexpr (is_string_map<T>::value) {
        if (event.kind != Kind::object_begin) return in.wrong_kind(event, "an object", key);
        in.advance();
        out.clear();
        while (in.peek().kind == Kind::key) {
            std::string entry_key(in.text(in.peek()));
            in.advance();
            typename T::mapped_type value{};
            if (!read_value(in, value, entry_key)) return false;
            out.insert_or_assign(std::move(entry_key), std::move(value));
        }
    } else if constexpr (json_record<T>) {
        return read_record(in, out, key);
    } else {
        static_assert(unsupported<T>, "no JSON reading rule for this member type");
    }
    in.advance();
    return true;
}

}  // namespace json_detail

// A record from events already read (from their start, whatever was read
// of them before), so that one reading of a text can serve more than once.
template <typename T>
std::expected<T, std::string> read_json_record(JsonEventStream& events) {
    events.rewind();
    T value{};
    if (!json_detail::read_value(events, value, {})) return std::unexpected(events.error());
    return value;
}

template <typename T>
std::expected<T, std::string> read_json_record(std::string_view text) {
    auto events = JsonEventStream::parse(text);
    if (!events) return std::unexpected(std::move(events.error()));
    return read_json_record<T>(*events);
}

}  // namespace vaelmoor

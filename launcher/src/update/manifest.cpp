#include "update/manifest.hpp"

#include <algorithm>
#include <charconv>
#include <future>
#include <span>
#include <vector>

#include "core/json_record.hpp"
#include "core/json_write.hpp"

namespace vaelmoor {

template <>
struct JsonRecord<FileInfo> {
    static constexpr std::string_view name = "FileInfo";
    // Older manifests in array form stop before `platform`.
    static constexpr std::size_t min_array_elements = 4;
    static inline const auto fields = std::tuple{
        json_required("hash", &FileInfo::hash),
        json_required("size", &FileInfo::size),
        json_optional("compressed", &FileInfo::compressed),
        json_optional("archive", &FileInfo::archive),
        json_optional("platform", &FileInfo::platform),
    };
};

template <>
struct JsonRecord<Manifest> {
    static constexpr std::string_view name = "Manifest";
    static inline const auto fields = std::tuple{
        json_required("version", &Manifest::version),
        json_required("build_time", &Manifest::build_time),
        json_optional("base_url", &Manifest::base_url),
        json_required("files", &Manifest::files),
        json_optional("deleted_files", &Manifest::deleted_files),
        json_optional("update_message", &Manifest::update_message),
    };
};

std::expected<Manifest, std::string> read_manifest(std::string_view text) { return read_json_record<Manifest>(text); }

std::expected<Manifest, std::string> read_manifest(JsonEventStream& events) {
    return read_json_record<Manifest>(events);
}

namespace {

class PrettyWriter {
public:
    explicit PrettyWriter(std::size_t room) { out_.reserve(room); }
    void open(char bracket) {
        out_.push_back(bracket);
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) new_line(false);
        out_.push_back(bracket);
        first_ = false;
    }
    // Starts the next member (with `key`) or array element (without).
    void next(std::optional<std::string_view> key = std::nullopt) {
        new_line(!first_);
        first_ = false;
        if (key) {
            append_json_string(out_, *key);
            out_.append(": ");
        }
    }
    // The same for a member whose key needs no escape, given as `"key": `.
    void next_quoted(std::string_view quoted_key) {
        new_line(!first_);
        first_ = false;
        out_.append(quoted_key);
    }
    void string(std::string_view text) { append_json_string(out_, text); }
    void optional_string(const std::optional<std::string>& text) {
        if (text)
            string(*text);
        else
            out_.append("null");
    }
    void raw(std::string_view text) { out_.append(text); }
    void number(std::uint64_t value) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    std::string take() { return std::move(out_); }
    // Carries on inside an open container `depth` deep, as after its first
    // member or element unless `first`.
    void resume(std::size_t depth, bool first) {
        depth_ = depth;
        first_ = first;
    }

private:
    // The separator, the line break and the indent in one piece.
    void new_line(bool comma) {
        static constexpr std::string_view breaks = ",\n                ";
        const std::size_t indent = 2 * depth_;
        if (indent + 2 > breaks.size()) {
            if (comma) out_.push_back(',');
            out_.push_back('\n');
            out_.append(indent, ' ');
            return;
        }
        out_.append(breaks.substr(comma ? 0 : 1, indent + (comma ? 2 : 1)));
    }

    std::string out_;
    std::size_t depth_ = 0;
    bool first_ = true;
};

using FileEntry = std::pair<const std::string, FileInfo>;

std::size_t size_of(const std::optional<std::string>& text) { return text ? text->size() : 0; }

std::size_t room_for(const FileEntry& entry) {
    return 160 + entry.first.size() + entry.second.hash.size() + size_of(entry.second.archive) +
           size_of(entry.second.platform);
}

// Members of "files", the object's first among them when `first`.
std::string files_text(std::span<const FileEntry* const> entries, bool first) {
    std::size_t room = 0;
    for (const FileEntry* entry : entries) room += room_for(*entry);
    PrettyWriter w(room);
    w.resume(2, first);
    for (const auto* entry : entries) {
        const auto& [path, info] = *entry;
        w.next(path);
        w.open('{');
        w.next_quoted("\"hash\": ");
        w.string(info.hash);
        w.next_quoted("\"size\": ");
        w.number(info.size);
        w.next_quoted("\"compressed\": ");
        w.raw(info.compressed ? "true" : "false");
        w.next_quoted("\"archive\": ");
        w.optional_string(info.archive);
        w.next_quoted("\"platform\": ");
        w.optional_string(info.platform);
        w.close('}');
    }
    return w.take();
}

}  // namespace

std::string write_manifest_pretty(const Manifest& manifest) {
    std::vector<const FileEntry*> entries;
    entries.reserve(manifest.files.size());
    for (const auto& entry : manifest.files) entries.push_back(&entry);
    // A manifest runs to tens of thousands of files: their text is written
    // in parts on several cores and joined in order.
    constexpr std::size_t part_size = 4096;
    const std::size_t parts = std::clamp<std::size_t>(entries.size() / part_size, 1, 4);
    std::vector<std::future<std::string>> later;
    const auto part = [&](std::size_t k) {
        const std::size_t from = entries.size() * k / parts, to = entries.size() * (k + 1) / parts;
        return std::span<const FileEntry* const>(entries).subspan(from, to - from);
    };
    for (std::size_t k = 1; k < parts; ++k)
        later.push_back(std::async(std::launch::async, [&part, k] { return files_text(part(k), false); }));
    std::vector<std::string> texts;
    texts.push_back(files_text(part(0), true));
    for (auto& text : later) texts.push_back(text.get());

    std::size_t room = 512 + manifest.version.size() + manifest.build_time.size() + size_of(manifest.base_url) +
                       size_of(manifest.update_message);
    for (const auto& text : texts) room += text.size();
    for (const auto& path : manifest.deleted_files) room += 8 + path.size();
    PrettyWriter w(room);
    w.open('{');
    w.next("version");
    w.string(manifest.version);
    w.next("build_time");
    w.string(manifest.build_time);
    w.next("base_url");
    w.optional_string(manifest.base_url);
    w.next("files");
    w.open('{');
    for (const auto& text : texts) w.raw(text);
    w.resume(2, entries.empty());
    w.close('}');
    w.next("deleted_files");
    w.open('[');
    for (const auto& path : manifest.deleted_files) {
        w.next();
        w.string(path);
    }
    w.close(']');
    w.next("update_message");
    w.optional_string(manifest.update_message);
    w.close('}');
    return w.take();
}

}  // namespace vaelmoor

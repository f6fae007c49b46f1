#include "update/manifest.hpp"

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

std::expected<Manifest, std::string> read_manifest(json_detail::JsonEventStream& events) {
    return read_json_record<Manifest>(events);
}

namespace {

class PrettyWriter {
public:
    void open(char bracket) {
        out_.push_back(bracket);
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) new_line();
        out_.push_back(bracket);
        first_ = false;
    }
    // Starts the next member (with `key`) or array element (without).
    void next(std::optional<std::string_view> key = std::nullopt) {
        if (!first_) out_.push_back(',');
        first_ = false;
        new_line();
        if (key) {
            append_json_string(out_, *key);
            out_.append(": ");
        }
    }
    void string(std::string_view text) { append_json_string(out_, text); }
    void optional_string(const std::optional<std::string>& text) {
        if (text)
            string(*text);
        else
            out_.append("null");
    }
    void raw(std::string_view text) { out_.append(text); }
    std::string take() { return std::move(out_); }

private:
    void new_line() {
        out_.push_back('\n');
        out_.append(2 * depth_, ' ');
    }

    std::string out_;
    std::size_t depth_ = 0;
    bool first_ = true;
};

}  // namespace

std::string write_manifest_pretty(const Manifest& manifest) {
    PrettyWriter w;
    w.open('{');
    w.next("version");
    w.string(manifest.version);
    w.next("build_time");
    w.string(manifest.build_time);
    w.next("base_url");
    w.optional_string(manifest.base_url);
    w.next("files");
    w.open('{');
    for (const auto& [path, info] : manifest.files) {
        w.next(path);
        w.open('{');
        w.next("hash");
        w.string(info.hash);
        w.next("size");
        w.raw(std::to_string(info.size));
        w.next("compressed");
        w.raw(info.compressed ? "true" : "false");
        w.next("archive");
        w.optional_string(info.archive);
        w.next("platform");
        w.optional_string(info.platform);
        w.close('}');
    }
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

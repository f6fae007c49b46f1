#include "release_signing.hpp"

#include <fstream>

#include "core/json_record.hpp"
#include "core/json_write.hpp"
#include "core/utf8.hpp"
#include "platform/private_file.hpp"

namespace vaelmoor {

std::expected<void, std::string> ReleaseKey::write_pair(const std::filesystem::path& dir) const {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected("cannot create " + path_to_utf8(dir) + ": " + error.message());

    const auto pem = private_pem();
    if (!pem) return std::unexpected(pem.error());
    if (auto written = platform::write_new_private_file(dir / "release.key", *pem); !written)
        return std::unexpected(written.error());

    const auto pub_file = dir / "release.pub";
    std::ofstream pub(pub_file, std::ios::binary | std::ios::trunc);
    pub << public_key_hex() << '\n';
    pub.close();
    if (!pub) return std::unexpected("cannot write " + path_to_utf8(pub_file));
    return {};
}

namespace {

std::expected<nlohmann::json, std::string> unsigned_value(std::string_view manifest_text) {
    auto value = read_json_value(manifest_text);
    if (!value) return std::unexpected("not JSON: " + value.error());
    if (!value->is_object()) return std::unexpected(std::string("a manifest must be a JSON object"));
    value->erase("signature");
    return value;
}

}  // namespace

std::expected<std::string, std::string> manifest_signature(std::string_view manifest_text, const ReleaseKey& key) {
    const auto value = unsigned_value(manifest_text);
    if (!value) return std::unexpected(value.error());
    return key.sign(canonical_json(*value));
}

std::expected<std::string, std::string> sign_manifest(std::string_view manifest_text, const ReleaseKey& key) {
    auto value = unsigned_value(manifest_text);
    if (!value) return std::unexpected(value.error());
    const auto signature = key.sign(canonical_json(*value));
    if (!signature) return std::unexpected(signature.error());
    (*value)["signature"] = *signature;
    return value->dump(2);
}

}  // namespace vaelmoor

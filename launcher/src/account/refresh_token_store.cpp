#include "account/refresh_token_store.hpp"

#include <string>

#include "core/log.hpp"

namespace vaelmoor {
namespace {

constexpr std::string_view no_entry_text = "no such entry in the credential store";

std::string length_note(std::string_view token) { return "(token len=" + std::to_string(token.size()) + ")"; }

}  // namespace

std::expected<RefreshTokenEntry, std::string> open_refresh_token_entry(std::string_view service) {
    return RefreshTokenEntry::open(service, refresh_token_user);
}

std::optional<std::string> load_refresh_token(std::string_view service) {
    auto entry = open_refresh_token_entry(service);
    if (!entry) {
        log_stderr("[KEYRING] load could not open the entry: " + entry.error());
        return std::nullopt;
    }
    auto token = entry->load();
    if (!token || !*token) {
        log_stderr("[KEYRING] load returned no entry: " + (token ? std::string(no_entry_text) : token.error()));
        return std::nullopt;
    }
    log_stderr("[KEYRING] load OK " + length_note(**token));
    return std::move(**token);
}

std::expected<void, std::string> save_refresh_token(std::string_view token, std::string_view service) {
    std::expected<void, std::string> result;
    if (auto entry = open_refresh_token_entry(service); !entry) {
        result = std::unexpected("opening the entry failed: " + entry.error());
    } else if (auto saved = entry->save(token); !saved) {
        result = std::unexpected("writing the secret failed: " + saved.error());
    }
    if (!result) {
        log_stderr("[KEYRING] save FAILED: " + result.error());
        return result;
    }
    log_stderr("[KEYRING] save OK " + length_note(token));
    return result;
}

void clear_refresh_token(std::string_view service) {
    auto entry = open_refresh_token_entry(service);
    if (!entry) {
        log_stderr("[KEYRING] clear could not open the entry: " + entry.error());
        return;
    }
    auto removed = entry->remove();
    if (removed && *removed) {
        log_stderr("[KEYRING] cleared");
    } else {
        log_stderr("[KEYRING] clear failed: " + (removed ? std::string(no_entry_text) : removed.error()));
    }
}

}  // namespace vaelmoor

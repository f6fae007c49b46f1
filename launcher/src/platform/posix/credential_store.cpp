// The credential store on Linux: the Secret Service (GNOME Keyring, KWallet)
// through libsecret. An entry is an item with the attributes "service" and
// "username", so other tools find it by those two names, for example
// `secret-tool lookup service <service> username <user>`.

#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace vaelmoor::platform {
namespace {

constexpr const char* schema_name = "org.vaelmoor.Launcher.Credential";

SecretSchema make_schema(SecretSchemaFlags flags) {
    return {
        schema_name,
        flags,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
}

// Items the launcher wrote carry its schema name.
const SecretSchema* own_schema() {
    static const SecretSchema schema = make_schema(SECRET_SCHEMA_NONE);
    return &schema;
}

// Any item with the two attributes, whatever wrote it (secret-tool, another
// version of the launcher): they all name the same entry.
const SecretSchema* any_schema() {
    static const SecretSchema schema = make_schema(SECRET_SCHEMA_DONT_MATCH_NAME);
    return &schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};

// Takes over the error and gives its text.
std::string take_message(GError* error, std::string_view fallback) {
    if (!error) return std::string(fallback);
    std::string message = error->message ? error->message : std::string(fallback);
    g_error_free(error);
    return message;
}

std::unique_ptr<GHashTable, HashTableUnref> attributes(const std::string& service, const std::string& user) {
    // The table borrows the strings, which outlive every call made with it.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(table, const_cast<char*>("username"), const_cast<char*>(user.c_str()));
    return std::unique_ptr<GHashTable, HashTableUnref>(table);
}

std::expected<void, std::string> check_name(std::string_view what, std::string_view name) {
    if (name.empty()) return std::unexpected("the " + std::string(what) + " name is empty");
    // Attribute values are NUL-terminated UTF-8 on the bus.
    if (name.find('\0') != std::string_view::npos ||
        !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return std::unexpected("the " + std::string(what) + " name is not valid UTF-8 text");
    return {};
}

// Deletes every item with the entry's attributes that the launcher did not
// write. The store keeps such an item beside the launcher's own and would
// hand out either, so a token another tool stored would outlive every save.
std::expected<void, std::string> remove_foreign_items(GHashTable* attributes) {
    GError* error = nullptr;
    std::unique_ptr<GList, ItemListFree> items(secret_service_search_sync(
        nullptr, any_schema(), attributes, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
        nullptr, &error));
    if (error) return std::unexpected(take_message(error, ""));
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        std::unique_ptr<GHashTable, HashTableUnref> found(secret_item_get_attributes(item));
        const auto* schema = static_cast<const char*>(g_hash_table_lookup(found.get(), "xdg:schema"));
        if (schema && std::string_view(schema) == schema_name) continue;
        if (!secret_item_delete_sync(item, nullptr, &error) || error)
            return std::unexpected(take_message(error, "the secret service did not delete an older item"));
    }
    return {};
}

std::optional<std::string> value_text(SecretValue* value) {
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    return std::string(bytes, length);
}

}  // namespace

std::expected<CredentialEntry, std::string> CredentialEntry::open(std::string_view service, std::string_view user) {
    if (auto ok = check_name("service", service); !ok) return std::unexpected(ok.error());
    if (auto ok = check_name("user", user); !ok) return std::unexpected(ok.error());
    return CredentialEntry(std::string(service), std::string(user));
}

std::expected<void, std::string> CredentialEntry::save(std::string_view secret) const {
    // The binary form keeps every byte; the content type still lets text
    // tools show the secret.
    std::unique_ptr<SecretValue, ValueUnref> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    const std::string label = service_ + " (" + user_ + ")";
    const auto table = attributes(service_, user_);
    GError* error = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(own_schema(), table.get(), SECRET_COLLECTION_DEFAULT,
                                                               label.c_str(), value.get(), nullptr, &error);
    if (!stored || error) return std::unexpected(take_message(error, "the secret service did not store the item"));
    // Only once the new secret is in place, so a failure here loses nothing.
    if (auto removed = remove_foreign_items(table.get()); !removed)
        return std::unexpected("the secret was stored, but an older item stays: " + removed.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> CredentialEntry::load() const {
    // The launcher's own item first: a tool may have stored another one after
    // the launcher's last save.
    const auto table = attributes(service_, user_);
    for (const SecretSchema* schema : {own_schema(), any_schema()}) {
        GError* error = nullptr;
        std::unique_ptr<SecretValue, ValueUnref> value(
            secret_password_lookupv_binary_sync(schema, table.get(), nullptr, &error));
        if (error) return std::unexpected(take_message(error, ""));
        if (value) return value_text(value.get());
    }
    return std::optional<std::string>();
}

std::expected<bool, std::string> CredentialEntry::remove() const {
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clearv_sync(any_schema(), attributes(service_, user_).get(), nullptr, &error);
    if (error) return std::unexpected(take_message(error, ""));
    return removed != FALSE;
}

}  // namespace vaelmoor::platform

/*
 * Implements the Secret Service store with libsecret's synchronous calls. Every call uses one
 * static schema whose attributes are service and account, the key being the account. Small owners
 * free the GError, the SecretValue and the item list on every exit, including the throw from
 * Failure::raise, which turns the GError code into a ProfileError. write searches for matching
 * items first and stores a new item only when none was updated.
 */
#include "TolvaneCore/accounts/KeychainSecretStore.hpp"

#include <libsecret/secret.h>

#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane {

namespace {

// Static, so the pointer handed to libsecret stays valid for the whole run; the nullptr entry ends
// the attribute list. The schema name is always defaultService, even for a store built with
// another service.
const SecretSchema* vaultSchema() {
    static const SecretSchema schema = {
        KeychainSecretStore::defaultService,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

/// Owns a GError and turns it into the store's error text: prefix + code + "）".
struct Failure {
    GError* error = nullptr;
    Failure() = default;
    Failure(const Failure&) = delete;
    Failure& operator=(const Failure&) = delete;
    ~Failure() {
        if (error) g_error_free(error);
    }
    [[noreturn]] void raise(const char* prefix) const {
        // A raise without a GError reports the code -1.
        const int code = error ? error->code : -1;
        throw ProfileError::secretService(std::string(prefix) + std::to_string(code) + "）");
    }
};

// Drops one reference on the value when it leaves scope; a null value is skipped.
struct ValueRef {
    SecretValue* value;
    ~ValueRef() {
        if (value) secret_value_unref(value);
    }
};

struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

}  // namespace

std::optional<std::string> KeychainSecretStore::read(const std::string& key) const {
    Failure failure;
    ValueRef found{secret_password_lookup_binary_sync(vaultSchema(), nullptr, &failure.error, "service",
                                                       service.c_str(), "account", key.c_str(), nullptr)};
    if (failure.error) failure.raise("读取失败（");
    // No matching item gives a null value and no error, hence none rather than a throw.
    if (!found.value) return std::nullopt;
    gsize length = 0;
    const gchar* data = secret_value_get(found.value, &length);
    if (!data) return std::nullopt;
    return std::string(data, length);
}

void KeychainSecretStore::write(const std::string& key, std::string_view bytes) const {
    ValueRef value{secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain")};
    {
        Failure failure;
        // SECRET_SEARCH_ALL returns every matching item, so duplicates all receive the new secret;
        // SECRET_SEARCH_UNLOCK asks the service to unlock them first.
        ItemList existing{secret_password_search_sync(
            vaultSchema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
            &failure.error, "service", service.c_str(), "account", key.c_str(), nullptr)};
        if (failure.error) failure.raise("更新失败（");
        bool updated = false;
        for (GList* l = existing.items; l; l = l->next) {
            if (!SECRET_IS_ITEM(l->data)) continue;
            if (!secret_item_set_secret_sync(SECRET_ITEM(l->data), value.value, nullptr, &failure.error))
                failure.raise("更新失败（");
            updated = true;
        }
        // The inner scope frees the search's error holder and item list before the store call
        // below.
        if (updated) return;
    }
    Failure failure;
    if (!secret_password_store_binary_sync(vaultSchema(), SECRET_COLLECTION_DEFAULT, itemLabel, value.value,
                                           nullptr, &failure.error, "service", service.c_str(), "account",
                                           key.c_str(), nullptr))
        failure.raise("写入失败（");
}

void KeychainSecretStore::del(const std::string& key) const {
    Failure failure;
    // Only an error counts as failure; the boolean result is ignored, so deleting a key that has
    // no item does not throw.
    secret_password_clear_sync(vaultSchema(), nullptr, &failure.error, "service", service.c_str(), "account",
                               key.c_str(), nullptr);
    if (failure.error) failure.raise("删除失败（");
}

}  // namespace tolvane

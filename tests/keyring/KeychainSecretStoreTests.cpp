/*
 * Tests the store against a real Secret Service through libsecret, running the shared contract
 * plus two tests that inspect the stored items directly. whyNoKeyring decides once, cached by
 * skipReason, whether any of them may run. Each test or contract instance gets its own service
 * name, and removeAll clears that service before and after. itemsOf reads items back through a
 * local schema keyed by service and account; callers must pass the result to release.
 */
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "tests/core/SecretStoreContract.hpp"
#include "TolvaneCore/accounts/KeychainSecretStore.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;
using tolvane::testing_support::SecretStoreContract;
using tolvane::testing_support::StoreUnderTest;

namespace {

/// Empty when this process may use a Secret Service: it runs inside the throwaway keyring session of
/// scripts/with-keyring.sh (never the user's own keyring) and the service answers on that bus.
std::string whyNoKeyring() {
    // Checked before any bus call, so outside the wrapper script no test ever reaches the user's
    // own keyring.
    const char* marker = std::getenv("TOLVANE_TEST_KEYRING");
    if (!marker || std::string(marker) != "1")
        return "not inside scripts/with-keyring.sh: the keyring tests use only a throwaway keyring";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return "no D-Bus session bus";
    }
    // Asks the bus daemon whether any process owns the Secret Service name, waiting at most 5000
    // ms; a failed call leaves reply null, which counts as not owned.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, &error);
    g_object_unref(bus);
    bool owned = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    return owned ? std::string() : "no Secret Service answers on the session bus";
}

const std::string& skipReason() {
    // Function-local static, so the bus is probed once per process and the fixture and the
    // contract share the answer.
    static const std::string reason = whyNoKeyring();
    return reason;
}

std::string serviceFor(const std::string& scratch) { return "com.mevra.tolvane.vault.test-" + scratch; }

const SecretSchema* schema() {
    // Searches and clears match on this schema's name and its two string attributes; the nullptr
    // entry ends the attribute list.
    static const SecretSchema s = {KeychainSecretStore::defaultService,
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    return &s;
}

/// Every item of `service`, straight from the Secret Service.
std::vector<SecretItem*> itemsOf(const std::string& service) {
    GError* error = nullptr;
    // SEARCH_ALL returns every match rather than only the first, and SEARCH_UNLOCK unlocks them so
    // label and attributes can be read.
    GList* found = secret_password_search_sync(
        schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error,
        "service", service.c_str(), nullptr);
    // An error fails the test but does not stop it; whatever was found is still returned.
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    std::vector<SecretItem*> items;
    // Each entry's reference now belongs to the caller; only the list itself is freed here, which
    // is why release must unref every item.
    for (GList* l = found; l; l = l->next) items.push_back(SECRET_ITEM(l->data));
    g_list_free(found);
    return items;
}

void release(std::vector<SecretItem*>& items) {
    for (auto* item : items) g_object_unref(item);
    items.clear();
}

std::string labelOf(SecretItem* item) {
    gchar* label = secret_item_get_label(item);
    std::string out = label ? label : "";
    g_free(label);
    return out;
}

std::string attribute(SecretItem* item, const char* name) {
    GHashTable* attributes = secret_item_get_attributes(item);
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    std::string out = value ? value : "<none>";
    g_hash_table_unref(attributes);
    return out;
}

void removeAll(const std::string& service) {
    // Errors are ignored because clearing a service that has no items is the usual case in SetUp.
    secret_password_clear_sync(schema(), nullptr, nullptr, "service", service.c_str(), nullptr);
}

class KeychainSecretStoreTest : public testing::Test {
protected:
    void SetUp() override {
        if (!skipReason().empty()) GTEST_SKIP() << skipReason();
        // Test name plus pid keeps tests and parallel runs apart, for example
        // "com.mevra.tolvane.vault.test-ItemCarriesServiceAccountAndLabel-4242".
        service_ = serviceFor(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                              std::to_string(::getpid()));
        removeAll(service_);
    }
    void TearDown() override {
        // service_ stays empty when SetUp skipped, so a skipped test touches no keyring.
        if (!service_.empty()) removeAll(service_);
    }
    std::string service_;
};

constexpr const char* kKey = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";

}  // namespace

INSTANTIATE_TEST_SUITE_P(KeychainSecretStore, SecretStoreContract,
                         testing::Values(StoreUnderTest{
                             "keychain",
                             [](const std::string& scratch) {
                                 // Clears leftovers from an earlier run before the contract gets a
                                 // fresh store for this scratch name.
                                 removeAll(serviceFor(scratch));
                                 return std::make_unique<KeychainSecretStore>(serviceFor(scratch));
                             },
                             [] { return skipReason(); },
                             [](const std::string& scratch) { removeAll(serviceFor(scratch)); }}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KeychainSecretStoreTest, ItemCarriesServiceAccountAndLabel) {
    KeychainSecretStore store(service_);
    store.write(kKey, "{\"a\":1}");
    auto items = itemsOf(service_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(attribute(items[0], "service"), service_);
    EXPECT_EQ(attribute(items[0], "account"), kKey);
    EXPECT_EQ(labelOf(items[0]), "Tolvane 账号档案");
    release(items);

    // Another service does not see the item.
    KeychainSecretStore other(service_ + ".other");
    // Items are keyed by service as well as account: the same key under another service reads
    // nothing, and deleting that missing item neither throws nor touches the original.
    EXPECT_EQ(other.read(kKey), std::nullopt);
    EXPECT_NO_THROW(other.del(kKey));
    EXPECT_EQ(store.read(kKey), "{\"a\":1}");
}

TEST_F(KeychainSecretStoreTest, SecondWriteUpdatesTheOneItemAndKeepsItsLabel) {
    KeychainSecretStore store(service_);
    store.write(kKey, "first");
    auto items = itemsOf(service_);
    ASSERT_EQ(items.size(), 1u);
    // Relabelled from outside the store, so a later write that recreated the item would show the
    // default label again.
    ASSERT_TRUE(secret_item_set_label_sync(items[0], "renamed by the user", nullptr, nullptr));
    release(items);

    store.write(kKey, "second");
    items = itemsOf(service_);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(labelOf(items[0]), "renamed by the user");
    release(items);
    EXPECT_EQ(store.read(kKey), "second");
}

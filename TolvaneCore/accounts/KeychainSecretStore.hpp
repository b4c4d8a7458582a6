#pragma once
#include <string>

#include "TolvaneCore/accounts/SecretStore.hpp"

namespace tolvane {

/// Keeps each payload as an item of the user's keyring, reached through the Secret Service (libsecret).
/// An item carries the attributes `service` (the store's service) and `account` (the key). When no Secret
/// Service answers, every operation fails; there is no fallback to plain files.
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr const char* defaultService = "com.mevra.tolvane.vault";
    /// The label of an item, set when it is first added.
    static constexpr const char* itemLabel = "Tolvane 账号档案";

    explicit KeychainSecretStore(std::string service = defaultService) : service(std::move(service)) {}

    /// Throws ProfileError (keychain) "读取失败（N）".
    std::optional<std::string> read(const std::string& key) const override;
    /// Updates the secret of an existing item (its label stays) or adds a new one. Throws ProfileError
    /// (keychain) "更新失败（N）" or "写入失败（N）".
    void write(const std::string& key, std::string_view bytes) const override;
    /// Throws ProfileError (keychain) "删除失败（N）".
    void del(const std::string& key) const override;

    std::string service;
};

}  // namespace tolvane

#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

/// Keeps the secret payload of each saved login profile under a key (the profile id). A missing entry is
/// never an error. Stores hold no cache and no state besides their configuration.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    /// The bytes stored under `key`, or none when nothing is stored.
    virtual std::optional<std::string> read(const std::string& key) const = 0;
    /// Stores `bytes` under `key`, replacing what was there.
    virtual void write(const std::string& key, std::string_view bytes) const = 0;
    /// Removes the entry of `key`; a missing entry is fine.
    virtual void del(const std::string& key) const = 0;
};

}  // namespace tolvane

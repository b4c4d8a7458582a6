#pragma once
#include <string>

#include "TolvaneCore/accounts/SecretStore.hpp"

namespace tolvane {

/// Keeps each payload as a file in one folder: the store of sandbox mode (its folder `vault`). The file of
/// a key is directory + "/" + key. A key must be a plain file name (not empty, not "." or "..", no "/" and
/// no NUL); any other key is refused as a corrupt profile, so that a key can never name a file elsewhere.
class FileSecretStore final : public SecretStore {
public:
    explicit FileSecretStore(std::string directory) : directory(std::move(directory)) {}

    /// None when the file is missing or cannot be read.
    std::optional<std::string> read(const std::string& key) const override;
    /// Creates the folder and its missing parents with 0700 (OSError when that fails), then writes the
    /// file with AtomicFile and mode 0600.
    void write(const std::string& key, std::string_view bytes) const override;
    /// Removes the file, ignoring every failure.
    void del(const std::string& key) const override;

    /// True for a key that names a file directly inside the folder.
    static bool isValidKey(const std::string& key);

    std::string directory;

private:
    std::string fileOf(const std::string& key) const;
};

}  // namespace tolvane

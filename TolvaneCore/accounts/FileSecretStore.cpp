/*
 * Keeps each secret as a file named by its key inside one folder. Every operation builds its path
 * through fileOf, which checks the key with isValidKey before any path exists, so a bad key throws
 * ProfileError::corrupt before the disk is touched. write creates the folder chain through
 * makeFolders before AtomicFile writes the file.
 */
#include "TolvaneCore/accounts/FileSecretStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "TolvaneCore/accounts/AtomicFile.hpp"
#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/platform/OSError.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane {

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// mkdir -p, giving each folder it creates exactly 0700; existing folders keep their permissions.
void makeFolders(const std::string& directory) {
    // Walks each "/"-separated prefix; the search starts at pos + 1, so for "/a/b" the prefixes
    // are "/a" then "/a/b", and the leading "/" never yields a prefix of its own.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = directory.find('/', pos + 1);
        const std::string prefix = directory.substr(0, pos);
        if (prefix.empty() || isDirectory(prefix)) continue;
        if (::mkdir(prefix.c_str(), 0700) == 0) {
            ::chmod(prefix.c_str(), 0700);  // the umask may have narrowed it
        } else if (errno != EEXIST || !isDirectory(prefix)) {
            throw OSError(errno == EEXIST ? ENOTDIR : errno, prefix);
        }
    }
}

}  // namespace

bool FileSecretStore::isValidKey(const std::string& key) {
    return !key.empty() && key != "." && key != ".." && key.find('/') == std::string::npos &&
           key.find('\0') == std::string::npos;
}

std::string FileSecretStore::fileOf(const std::string& key) const {
    if (!isValidKey(key)) throw ProfileError::corrupt("档案编号无效：" + key);
    return directory + "/" + key;
}

std::optional<std::string> FileSecretStore::read(const std::string& key) const {
    FileBytes file = readFileBytes(fileOf(key));
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

void FileSecretStore::write(const std::string& key, std::string_view bytes) const {
    // fileOf runs before makeFolders, so an invalid key throws before any folder is created.
    const std::string path = fileOf(key);
    makeFolders(directory);
    AtomicFile::write(bytes, path, 0600);
}

void FileSecretStore::del(const std::string& key) const { ::unlink(fileOf(key).c_str()); }

}  // namespace tolvane

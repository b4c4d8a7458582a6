/*
 * Reads whole state files through readFileBytes, turning its error code into content, a plain
 * absence or a failure text. Writes replace the file only after any existing content that cannot
 * be read, or that the caller's check rejects, has been kept aside.
 */
#include "TolvaneCore/alerts/StateFile.hpp"

#include <cerrno>

#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

namespace tolvane::StateFile {

std::optional<std::string> read(const std::string& path) {
    FileBytes file = readFileBytes(path);
    // Any error, a missing file included, gives none.
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

Reading readReporting(const std::string& path) {
    FileBytes file = readFileBytes(path);
    if (file.error == 0) return {std::move(file.bytes), std::nullopt};
    // A missing file yields neither content nor a failure.
    if (file.missing()) return {};
    return {std::nullopt, file.failure(path)};
}

std::string undecodable(const std::string& path) { return path + "：内容无法解析"; }

bool write(const std::string& path, std::string_view bytes, Sound sound) {
    try {
        FileSystem::createFolders(FileSystem::parentFolder(path), 0777);
        const FileBytes current = readFileBytes(path);
        if (current.error == EISDIR) return false;  // a folder is left where it is, not moved about
        // A missing file skips this step, so only real content that is unreadable or unsound is
        // kept aside.
        if (current.unreadable() || (current.error == 0 && !sound(current.bytes)))
            FileSystem::keepAside(path, asideLabel);
        FileSystem::writeThroughLink(path, bytes);
        return true;
    } catch (const FileSystemError&) {
        return false;
    }
}

}  // namespace tolvane::StateFile

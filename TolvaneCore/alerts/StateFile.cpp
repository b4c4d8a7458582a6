#include "TolvaneCore/alerts/StateFile.hpp"

#include "TolvaneCore/platform/FileBytes.hpp"
#include "TolvaneCore/platform/FileSystem.hpp"

namespace tolvane::StateFile {

std::optional<std::string> read(const std::string& path) {
    FileBytes file = readFileBytes(path);
    if (file.error != 0) return std::nullopt;
    return std::move(file.bytes);
}

bool write(const std::string& path, std::string_view bytes) {
    try {
        FileSystem::createFolders(FileSystem::parentFolder(path), 0777);
        FileSystem::writeAtomically(path, bytes);
        return true;
    } catch (const FileSystemError&) {
        return false;
    }
}

}  // namespace tolvane::StateFile

#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tolvane {

/// A small fingerprint of the part of a log that has been read, kept beside its read position: the
/// offset, the first 4 KiB and the 4 KiB just before the offset. A grown log is resumed at its
/// stored offset only while the fingerprint of its first `offset` bytes is still the stored one; a
/// log rewritten in place fails the test and is read again from its start. Not a checksum of the
/// whole read part: a change in its middle alone goes unseen, as the cost of reading 8 KiB per log.
namespace LogFingerprint {

/// The fingerprint of the first `offset` bytes of an open file; none when they cannot all be read.
std::optional<int64_t> of(int fd, int64_t offset);
/// The same for the file at `path`.
std::optional<int64_t> of(const std::string& path, int64_t offset);

}  // namespace LogFingerprint
}  // namespace tolvane

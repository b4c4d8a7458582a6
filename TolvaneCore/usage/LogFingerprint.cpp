#include "TolvaneCore/usage/LogFingerprint.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolvane::LogFingerprint {

namespace {

constexpr int64_t blockSize = 4096;

/// Reads exactly `size` bytes at `at`; false when the file ends before or a read fails.
bool readAt(int fd, char* into, int64_t size, int64_t at) {
    int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, into + done, static_cast<size_t>(size - done), static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

/// Mixes bytes into a 64-bit state eight at a time (a multiply-rotate mix: quick, and any changed byte
/// changes the result with overwhelming likelihood; it guards against rewrites, not against forgery).
uint64_t mix(uint64_t h, const char* bytes, int64_t size) {
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t k2 = 0xC2B2AE3D27D4EB4Full;
    auto round = [&](uint64_t word) {
        h ^= word * k2;
        h = (h << 31) | (h >> 33);
        h *= k1;
    };
    int64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        round(word);
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes + i, static_cast<size_t>(size - i));
    round(tail ^ (static_cast<uint64_t>(size - i) << 56));
    return h;
}

uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::optional<int64_t> of(int fd, int64_t offset) {
    if (offset < 0) return std::nullopt;
    char block[blockSize];
    uint64_t h = mix(0x5CA1AB1Eull, reinterpret_cast<const char*>(&offset), sizeof offset);
    // The first bytes, then the ones just before the offset (the same block when the offset is small).
    const int64_t head = std::min(offset, blockSize);
    if (!readAt(fd, block, head, 0)) return std::nullopt;
    h = mix(h, block, head);
    if (offset > blockSize) {
        if (!readAt(fd, block, blockSize, offset - blockSize)) return std::nullopt;
        h = mix(h, block, blockSize);
    }
    return static_cast<int64_t>(finish(h));
}

std::optional<int64_t> of(const std::string& path, int64_t offset) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    const auto fingerprint = of(fd, offset);
    ::close(fd);
    return fingerprint;
}

}  // namespace tolvane::LogFingerprint

#include "TolvaneCore/usage/LineSource.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include <simdjson.h>

namespace tolvane::LineSource {

static_assert(padding >= simdjson::SIMDJSON_PADDING);

namespace {

/// Plain files are read in chunks of this size; the buffer grows only for longer lines.
constexpr size_t plainChunkBytes = 1 << 20;
/// Compressed files are read in chunks of this size.
constexpr size_t zstdChunkBytes = 1 << 20;
/// The first-line reader of plain files reads chunks of this size.
constexpr size_t firstLineChunkBytes = 256 << 10;

[[noreturn]] void throwSystemError(const std::string& path) {
    throw std::system_error(errno, std::generic_category(), path);
}

class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& path) {
        do {
            // Non-blocking, so that opening a FIFO cannot wait for a writer; reads of regular files are
            // not affected.
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
    }
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);  // an error while closing a file that was only read is ignored
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

/// read(2) that retries on EINTR; returns -1 with errno set on failure.
ssize_t readSome(int fd, char* into, size_t count) {
    ssize_t n;
    do {
        n = ::read(fd, into, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

/// A growable byte buffer with `padding` zeroed bytes after its capacity.
class PaddedBuffer {
public:
    char* data() { return data_.get(); }
    size_t capacity() const { return capacity_; }

    /// Makes room for at least `wanted` bytes, keeping the bytes held so far.
    void reserve(size_t wanted) {
        if (wanted <= capacity_) return;
        size_t grown = std::max(wanted, capacity_ + capacity_ / 2);
        void* moved = std::realloc(data_.get(), grown + padding);
        if (moved == nullptr) throw std::bad_alloc();
        data_.release();
        data_.reset(static_cast<char*>(moved));
        capacity_ = grown;
        std::memset(data_.get() + capacity_, 0, padding);
    }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> data_;
    size_t capacity_ = 0;
};

/// Splits decoded text into lines for the compressed reader, copying only lines that cross from one
/// batch into the next, bounded by maxLineBytes.
class LineAssembler {
public:
    LineAssembler(ZstdHandler onLine, bool stopAfterFirstLine)
        : onLine_(onLine), stopAfterFirstLine_(stopAfterFirstLine) {}

    /// Hands over the complete lines of one batch; true once reading is to stop.
    bool feed(const char* bytes, size_t count) {
        while (count > 0) {
            const auto* newline = static_cast<const char*>(std::memchr(bytes, '\n', count));
            if (newline == nullptr) {
                appendPending(bytes, count);
                return false;
            }
            size_t length = static_cast<size_t>(newline - bytes);
            if (pendingSize_ > 0) {
                appendPending(bytes, length);
                flushPending();
            } else if (length > maxLineBytes) {
                onLine_(std::string_view(bytes, maxLineBytes), true);
            } else if (length > 0) {
                onLine_(std::string_view(bytes, length), false);
            }
            if (stopAfterFirstLine_) return true;
            bytes = newline + 1;
            count -= length + 1;
        }
        return false;
    }

    /// Hands over a last line without newline.
    void finish() {
        if (pendingSize_ > 0) flushPending();
    }

private:
    void appendPending(const char* bytes, size_t count) {
        size_t room = maxLineBytes - pendingSize_;
        size_t taken = std::min(count, room);
        if (taken < count) truncated_ = true;
        if (taken == 0) return;
        pending_.reserve(pendingSize_ + taken);
        std::memcpy(pending_.data() + pendingSize_, bytes, taken);
        pendingSize_ += taken;
    }

    void flushPending() {
        onLine_(std::string_view(pending_.data(), pendingSize_), truncated_);
        pendingSize_ = 0;
        truncated_ = false;
    }

    ZstdHandler onLine_;
    bool stopAfterFirstLine_;
    PaddedBuffer pending_;
    size_t pendingSize_ = 0;
    bool truncated_ = false;
};

struct DStreamFree {
    void operator()(ZSTD_DStream* stream) const { ZSTD_freeDStream(stream); }
};

}  // namespace

int64_t forEachPlainLine(const std::string& path, int64_t from, PlainHandler onLine) {
    FileDescriptor file(path);
    if (!file.isOpen()) throwSystemError(path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throwSystemError(path);
    if (!S_ISREG(info.st_mode)) {
        throw std::system_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::generic_category(), path);
    }
    const int64_t size = info.st_size;
    const int64_t offset = std::max<int64_t>(from, 0);
    if (offset >= size) return size;
    ::posix_fadvise(file.get(), offset, 0, POSIX_FADV_SEQUENTIAL);

    PaddedBuffer buffer;
    buffer.reserve(static_cast<size_t>(std::min<int64_t>(size - offset, plainChunkBytes)));
    int64_t bufferOffset = offset;  // file offset of buffer[0]
    int64_t readOffset = offset;    // file offset of the next byte to read
    size_t begin = 0;               // start of the line not yet handed over
    size_t end = 0;                 // end of the bytes read
    while (readOffset < size) {
        if (begin > 0) {
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            bufferOffset += static_cast<int64_t>(begin);
            end -= begin;
            begin = 0;
        }
        if (end == buffer.capacity()) buffer.reserve(end * 2);  // a line longer than the buffer
        size_t wanted = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(buffer.capacity() - end), size - readOffset));
        ssize_t got = ::pread(file.get(), buffer.data() + end, wanted, readOffset);
        if (got < 0) {
            if (errno == EINTR) continue;
            throwSystemError(path);
        }
        if (got == 0) break;  // the file shrank while it was read
        size_t scan = end;    // the bytes before `end` hold no newline after `begin`
        end += static_cast<size_t>(got);
        readOffset += got;
        const char* data = buffer.data();
        while (const auto* newline = static_cast<const char*>(std::memchr(data + scan, '\n', end - scan))) {
            size_t at = static_cast<size_t>(newline - data);
            if (at > begin) {
                onLine(std::string_view(data + begin, at - begin), bufferOffset + static_cast<int64_t>(at) + 1);
            }
            begin = at + 1;
            scan = begin;
        }
    }
    return bufferOffset + static_cast<int64_t>(begin);
}

uint64_t zstdDecodedLimit(int64_t compressedSize) {
    constexpr uint64_t base = uint64_t{1} << 30;
    constexpr uint64_t factor = 64;
    const uint64_t size = compressedSize > 0 ? static_cast<uint64_t>(compressedSize) : 0;
    if (size > (UINT64_MAX - base) / factor) return UINT64_MAX;
    return size * factor + base;
}

void forEachZstdLine(const std::string& path, bool stopAfterFirstLine, ZstdHandler onLine,
                     std::optional<uint64_t> decodedLimit) {
    FileDescriptor file(path);
    if (!file.isOpen()) throw ReadError("无法打开 " + path);
    if (!decodedLimit) {
        struct stat info {};
        decodedLimit = zstdDecodedLimit(::fstat(file.get(), &info) == 0 ? info.st_size : 0);
    }
    uint64_t room = *decodedLimit;  // decoded bytes still allowed
    std::unique_ptr<ZSTD_DStream, DStreamFree> stream(ZSTD_createDStream());
    if (!stream || ZSTD_isError(ZSTD_initDStream(stream.get()))) throw ReadError("zstd 初始化失败");

    const size_t outputSize = ZSTD_DStreamOutSize();
    PaddedBuffer output;
    output.reserve(outputSize);
    std::unique_ptr<char[]> input(new char[zstdChunkBytes]);
    LineAssembler lines(onLine, stopAfterFirstLine);

    auto decode = [&](ZSTD_inBuffer& in) {
        ZSTD_outBuffer out{output.data(), outputSize, 0};
        size_t status = ZSTD_decompressStream(stream.get(), &out, &in);
        if (ZSTD_isError(status)) throw ReadError("zstd 解压出错：" + path);
        if (out.pos > room) {
            // The complete lines within the limit count; the line cut by it does not.
            lines.feed(output.data(), static_cast<size_t>(room));
            throw ReadError("zstd 解压后内容过大，已停止读取：" + path);
        }
        room -= out.pos;
        return out.pos;
    };

    for (;;) {
        ssize_t got = readSome(file.get(), input.get(), zstdChunkBytes);
        if (got < 0) throwSystemError(path);
        if (got == 0) break;
        ZSTD_inBuffer in{input.get(), static_cast<size_t>(got), 0};
        while (in.pos < in.size) {
            size_t produced = decode(in);
            if (lines.feed(output.data(), produced)) return;
        }
    }
    // Flush what the decoder may still hold after the last input byte was consumed.
    for (;;) {
        ZSTD_inBuffer in{nullptr, 0, 0};
        size_t produced = decode(in);
        if (produced == 0) break;
        if (lines.feed(output.data(), produced)) return;
    }
    lines.finish();
}

std::optional<std::string> firstLine(const std::string& path) {
    if (path.ends_with(".zst")) {
        std::optional<std::string> line;
        try {
            forEachZstdLine(path, true, [&](std::string_view text, bool) {
                if (!line) line.emplace(text.substr(0, maxLineBytes));
            });
        } catch (...) {
            // every failure reads as "no first line" (or the line handed over before it)
        }
        return line;
    }

    FileDescriptor file(path);
    if (!file.isOpen()) return std::nullopt;
    std::string collected;
    std::unique_ptr<char[]> chunk(new char[firstLineChunkBytes]);
    while (collected.size() < maxLineBytes) {
        ssize_t got = readSome(file.get(), chunk.get(), firstLineChunkBytes);
        if (got <= 0) break;  // end of file or read error: what was collected so far
        size_t count = static_cast<size_t>(got);
        if (const void* newline = std::memchr(chunk.get(), '\n', count)) {
            collected.append(chunk.get(), static_cast<size_t>(static_cast<const char*>(newline) - chunk.get()));
            return collected;
        }
        collected.append(chunk.get(), count);
    }
    if (collected.empty()) return std::nullopt;
    return collected;
}

}  // namespace tolvane::LineSource

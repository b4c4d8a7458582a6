#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TolvaneCore/base/Error.hpp"
#include "TolvaneCore/base/FunctionRef.hpp"

namespace tolvane {

/// Hands the lines of a log file to a handler one at a time, without building a list of lines.
///
/// A line is the run of bytes between two newline bytes (0x0A); the newline is never part of it, a
/// carriage return before it is kept. A line is handed over as a view that is valid only during the
/// handler's call, over a buffer that is reused for the next lines: a handler that keeps bytes copies
/// them. At least `padding` readable bytes follow every line handed over (their content is
/// unspecified), so a line can be given to simdjson in place without copying.
///
/// Opening a file never waits: a FIFO without a writer reads as empty or is refused, never blocks.
/// No shared state: many files may be read at once from different threads, each call on its own file.
namespace LineSource {

/// The longest line that the compressed reader and `firstLine` keep; longer lines are cut there.
inline constexpr size_t maxLineBytes = 8'388'608;

/// Readable bytes that follow every line handed over (simdjson's SIMDJSON_PADDING).
inline constexpr size_t padding = 64;

/// Failures of the compressed reader; what() is the user-facing text.
class ReadError : public Error {
public:
    using Error::Error;
};

/// Called with a line and the file offset just after that line's newline.
using PlainHandler = FunctionRef<void(std::string_view line, int64_t endOffset)>;
/// Called with a line and whether it was cut at `maxLineBytes`.
using ZstdHandler = FunctionRef<void(std::string_view line, bool truncated)>;

/// Reads a plain file from byte offset `from` (a negative offset reads from 0) up to the size the file
/// had when it was opened. Every complete, non-empty line is handed over; a last line without its
/// newline is neither handed over nor counted. Returns the offset just after the last newline found,
/// `from` when no newline followed it, or the file size when `from` is at or beyond the end.
/// Lines have no length cap. A file that cannot be opened or read, or is not a regular file (a folder,
/// a FIFO, a device), throws std::system_error; lines read before a read error have already been
/// handed over.
int64_t forEachPlainLine(const std::string& path, int64_t from, PlainHandler onLine);

/// The most decoded bytes the compressed reader takes from a file of `compressedSize` bytes: 64 times
/// that size plus 1 GiB, which no real log approaches (a small archive of repeated empty lines can
/// otherwise decode to many gigabytes and keep a scan busy for minutes).
uint64_t zstdDecodedLimit(int64_t compressedSize);

/// Streams a zstd-compressed file (one or more frames) from its start. Every non-empty line is handed
/// over, the last one also without its newline; a line longer than `maxLineBytes` arrives as its first
/// `maxLineBytes` bytes with `truncated` set. With `stopAfterFirstLine`, reading ends at the first
/// newline. Data that ends in the middle of a frame yields the lines decoded so far, without an error.
/// Reading stops once more than `decodedLimit` bytes were decoded (by default `zstdDecodedLimit` of the
/// file's size): the complete lines within the limit are handed over, then ReadError
/// "zstd 解压后内容过大，已停止读取：<path>" is thrown.
/// Throws ReadError ("无法打开 <path>", "zstd 初始化失败", "zstd 解压出错：<path>") or, for a read
/// error, std::system_error; lines handed over before an error stay handed over.
void forEachZstdLine(const std::string& path, bool stopAfterFirstLine, ZstdHandler onLine,
                     std::optional<uint64_t> decodedLimit = std::nullopt);

/// The first line of a file: for a path ending in ".zst" the first line of the decompressed text
/// (none when the archive is empty, undecodable or begins with a newline), cut to `maxLineBytes`;
/// for any other path the bytes before the first newline (empty when the file begins with one),
/// reading at most a little over `maxLineBytes`. None when the file is missing or nothing could be
/// read. Never throws.
std::optional<std::string> firstLine(const std::string& path);

}  // namespace LineSource
}  // namespace tolvane

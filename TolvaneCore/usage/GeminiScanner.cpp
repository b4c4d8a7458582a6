/*
 * Turns one Gemini chat file into usage events. A ".jsonl" journal is read line by line and each
 * object record is applied to a ChatState; any other file is read whole as one JSON document and
 * applied once. ChatState replays the records (messages, "$set" checkpoints, "$rewindTo" and
 * "$patch" removals) into the shown conversation, and it also records every reply that ever
 * carried a "tokens" object in its SpentReplies ledger. scan then emits one event per ledger entry
 * with nonzero counters, plus one session patch for the chat.
 */
#include "TolvaneCore/usage/GeminiScanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/base/Hash.hpp"
#include "TolvaneCore/base/JsonAccess.hpp"
#include "TolvaneCore/usage/LineSource.hpp"
#include "TolvaneCore/base/Saturating.hpp"

namespace tolvane::GeminiScanner {

namespace {

using simdjson::dom::element;

// A single parser per thread is reused across scans, so each file does not allocate parse buffers
// of its own. The elements it returns stay valid only until the next parse on this thread.
simdjson::dom::parser& threadParser() {
    thread_local simdjson::dom::parser parser;
    return parser;
}

/// The member `key` when it is an array whose elements are all objects.
std::optional<simdjson::dom::array> objectArray(element record, std::string_view key) {
    simdjson::dom::array array;
    if (record[key].get(array) != simdjson::SUCCESS) return std::nullopt;
    // One non-object element rejects the whole array, so nothing from a partly malformed list is
    // applied.
    for (element item : array)
        if (!item.is_object()) return std::nullopt;
    return array;
}

/// The member `key` when it is an array whose elements are all strings.
std::optional<simdjson::dom::array> stringArray(element record, std::string_view key) {
    simdjson::dom::array array;
    if (record[key].get(array) != simdjson::SUCCESS) return std::nullopt;
    for (element item : array)
        if (!item.is_string()) return std::nullopt;
    return array;
}

bool hasMember(element record, std::string_view key) {
    return record.is_object() && record[key].error() == simdjson::SUCCESS;
}

/// The first `count` characters (code points) of UTF-8 text.
std::string_view prefixChars(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are skipped, so only lead bytes count as characters. For
        // example, "héllo" with count 2 stops at the 'l' at byte 3 and gives "hé".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == count) return text.substr(0, i);
        ++seen;
    }
    // Text of no more than `count` characters comes back whole.
    return text;
}

std::string_view lastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view withoutLastComponent(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

/// The file name without its extension ("session-abc.json" gives "session-abc").
std::string fileStem(std::string_view path) {
    std::string_view name = lastComponent(path);
    const size_t dot = name.rfind('.');
    // The condition dot > 0 keeps a name that starts with its only dot, such as ".json", whole
    // instead of emptying it.
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return std::string(name);
}

/// The project folder above the `chats` folder: "<project>/chats/<chat>" for a main chat, and
/// "<project>/chats/<parent session>/<chat>" for a sub-agent's chat nested under its parent's id.
std::optional<std::string_view> projectFolder(std::string_view path) {
    std::string_view above = withoutLastComponent(path);
    // For "p/chats/parent/c.json", `above` is "p/chats/parent"; its last part is not "chats" but
    // the part above it is, so `above` becomes "p/chats" and the folder is "p". A main chat
    // "p/chats/c.json" gives "p" directly.
    if (lastComponent(above) != "chats" && lastComponent(withoutLastComponent(above)) == "chats")
        above = withoutLastComponent(above);
    std::string_view folder = lastComponent(withoutLastComponent(above));
    // A path too shallow to have a folder above `chats` gives none, and scan then sets no project.
    if (folder.empty()) return std::nullopt;
    return folder;
}

/// Reads a whole regular file. A FIFO, a device or anything else that is not a regular file is
/// refused without reading, so that a link to one cannot hang the scan or exhaust memory.
std::optional<simdjson::padded_string> readRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open call itself from blocking on a FIFO before fstat can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    const auto size = static_cast<size_t>(info.st_size);
    // padded_string reserves the padding that simdjson requires after the bytes, so the buffer can
    // be parsed in place.
    simdjson::padded_string buffer(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;  // the file shrank since it was measured
        done += static_cast<size_t>(n);
    }
    // After a short read, only the bytes actually read are handed to the parser, never the unread
    // tail of the buffer.
    if (done < size) return simdjson::padded_string(buffer.data(), done);
    return buffer;
}

/// The counters of a reply; none when one is negative or beyond the signed 64-bit range.
std::optional<Tokens> replyTokens(element counts) {
    const std::optional<int64_t> cached = Json::count(counts, "cached");
    const std::optional<int64_t> input = Json::count(counts, "input");
    const std::optional<int64_t> thoughts = Json::count(counts, "thoughts");
    const std::optional<int64_t> output = Json::count(counts, "output");
    if (!cached || !input || !thoughts || !output) return std::nullopt;
    Tokens t;
    // Example: input 1000, cached 300, thoughts 50 and output 200 give input 700, output 250,
    // cacheRead 300 and reasoning 50. Output includes the thoughts. Input is clamped at zero when
    // cached exceeds it.
    t.input = std::max<int64_t>(0, saturatingSub(*input, *cached));
    t.output = saturatingAdd(*output, *thoughts);
    t.cacheRead = *cached;
    t.reasoning = *thoughts;
    return t;
}

}  // namespace

void SpentReplies::record(std::string_view id, std::string_view model, double ts, const Tokens& tokens) {
    // The table grows before inserting, so it stays at most half full and the probe below always
    // finds a free slot. On the first call the empty table grows to 16 slots.
    if (replies_.size() + 1 > slots_.size() / 2) grow();
    const size_t mask = slots_.size() - 1;
    // This is a linear probe. It stops at a free slot (0) or at the slot whose reply has this id,
    // since each slot stores a reply's index plus one.
    size_t at = TextHash{}(id) & mask;
    while (slots_[at] != 0 && idOf(replies_[slots_[at] - 1]) != id) at = (at + 1) & mask;
    if (slots_[at] == 0) {
        Reply added;
        added.idAt = ids_.size();
        added.idSize = static_cast<uint32_t>(id.size());
        // Each id is appended to the shared text and addressed by offset and length. The text only
        // grows, so earlier offsets stay valid.
        ids_.append(id);
        replies_.push_back(added);
        slots_[at] = static_cast<uint32_t>(replies_.size());
    }
    Reply& r = replies_[slots_[at] - 1];
    // Each distinct model name is stored once, and replies keep only its index in `models_`.
    auto known = modelIndex_.find(model);
    if (known == modelIndex_.end()) {
        known = modelIndex_.emplace(std::string(model), static_cast<uint32_t>(models_.size())).first;
        models_.emplace_back(model);
    }
    // A known id is overwritten in place: it keeps its first-spent position and takes the latest
    // values.
    r.model = known->second;
    r.ts = ts;
    r.input = tokens.input;
    r.output = tokens.output;
    r.cacheRead = tokens.cacheRead;
    r.reasoning = tokens.reasoning;
}

void SpentReplies::grow() {
    // The table is rebuilt at twice the size (at least 16, always a power of two so the mask
    // works). Ids are already unique, so each one needs only a free slot, with no comparison.
    std::vector<uint32_t> slots(std::max<size_t>(16, 2 * slots_.size()), 0);
    const size_t mask = slots.size() - 1;
    for (uint32_t i = 0; i < replies_.size(); ++i) {
        size_t at = TextHash{}(idOf(replies_[i])) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = i + 1;
    }
    slots_ = std::move(slots);
}

void ChatState::put(element message, double fallbackTS) {
    const auto id = Json::str(message, "id");
    if (!id) return;
    const auto type = Json::str(message, "type");
    if (!type) return;
    // A reply whose counters no tool writes is unreadable: it is not put, like a garbled record.
    std::optional<Tokens> tokens = Tokens{};
    bool spent = false;
    if (*type == "gemini") {
        if (const auto counts = Json::objectElement(message, "tokens")) {
            tokens = replyTokens(*counts);
            spent = true;
        }
    }
    if (!tokens) return;

    auto found = shown_.find(*id);
    if (found == shown_.end()) {
        found = shown_.emplace(std::string(*id), Entry{}).first;
        // A new id goes last in the order. Its slot index lets remove and cutAfter find its
        // position without a search.
        found->second.slot = slots_.size();
        slots_.push_back(&*found);
    }
    Message& m = found->second.message;
    m.tokens = *tokens;
    std::optional<double> ts;
    if (const auto stamp = Json::str(message, "timestamp")) ts = FastTime::parseISO(*stamp);
    // A missing or unparsable timestamp falls back to the caller's time; scan passes the file's
    // mtime.
    m.ts = ts.value_or(fallbackTS);
    const auto model = Json::str(message, "model");
    m.model.assign(model ? *model : std::string_view("unknown"));
    // Only a reply with a "tokens" object reaches the ledger, so a later version without tokens
    // leaves the counted values as they were.
    if (spent) spent_.record(*id, m.model, m.ts, m.tokens);
}

const Message* ChatState::find(std::string_view id) const {
    const auto found = shown_.find(id);
    return found == shown_.end() ? nullptr : &found->second.message;
}

std::vector<std::string> ChatState::order() const {
    std::vector<std::string> ids;
    ids.reserve(shown_.size());
    forEachInOrder([&](const std::string& id, const Message&) { ids.push_back(id); });
    return ids;
}

void ChatState::remove(std::string_view id) {
    const auto found = shown_.find(id);
    if (found == shown_.end()) return;
    // The slot is nulled rather than erased, so the other messages' slot indexes stay correct.
    slots_[found->second.slot] = nullptr;
    shown_.erase(found);
    // Gaps are closed only once they outnumber the shown messages; for example, 10 slots with 4
    // shown leaves 6 gaps, which is more than 4. This keeps the compaction cost spread over many
    // removals.
    if (slots_.size() - shown_.size() > shown_.size()) closeGaps();
}

void ChatState::cutAfter(size_t slot) {
    // Every shown message after the target is erased through its slot pointer; the target itself
    // stays.
    for (size_t i = slot + 1; i < slots_.size(); ++i)
        if (slots_[i]) shown_.erase(shown_.find(slots_[i]->first));
    // The min guards against a slot index past the end.
    slots_.resize(std::min(slots_.size(), slot + 1));
}

void ChatState::closeGaps() {
    std::erase(slots_, nullptr);
    // Compaction moves entries, so each remaining entry's slot is rewritten to its new index.
    for (size_t i = 0; i < slots_.size(); ++i) slots_[i]->second.slot = i;
}

void ChatState::patch(element q) {
    if (const auto updates = objectArray(q, "updates"))
        for (element update : *updates) patch(update);
    // Removal only drops the message from the shown conversation; the tokens it spent stay in the
    // ledger.
    if (const auto removeIds = stringArray(q, "removeIds"))
        for (element id : *removeIds) remove(id.get_string().value_unsafe());
}

void ChatState::apply(element record, double fallbackTS) {
    if (const auto sid = Json::str(record, "sessionId")) {
        sessionId = std::string(*sid);
        // The kind is read only from a record that also names a session id.
        if (const auto k = Json::str(record, "kind")) kind = std::string(*k);
    }
    if (const auto list = objectArray(record, "messages"))
        for (element m : *list) put(m, fallbackTS);

    if (const auto set = Json::objectElement(record, "$set")) {
        if (const auto sid = Json::str(*set, "sessionId")) sessionId = std::string(*sid);
        if (const auto list = objectArray(*set, "messages")) {
            // A "$set" with messages acts as a checkpoint. The shown conversation is replaced by
            // its list, while `spent_` is untouched, so replies it drops still count.
            slots_.clear();
            shown_.clear();
            for (element m : *list) put(m, fallbackTS);
        }
    }

    if (const auto target = Json::str(record, "$rewindTo")) {
        // An unknown rewind target changes nothing.
        if (const auto at = shown_.find(*target); at != shown_.end())
            cutAfter(at->second.slot);
    }

    // Within one record the steps run in this order: header, messages, "$set", rewind, patch, then
    // the record itself as a message.
    if (const auto q = Json::objectElement(record, "$patch")) patch(*q);

    if (hasMember(record, "id") && hasMember(record, "type")) put(record, fallbackTS);
}

FileScanResult scan(const FileTask& task) {
    FileScanResult result;
    result.task = task;
    // Gemini chats are never resumed: each scan reads from offset 0, and the next one starts again
    // from the whole size.
    result.newOffset = task.size;
    result.replaceExisting = true;

    ChatState chat;
    auto& parser = threadParser();
    try {
        if (task.path.ends_with(".jsonl")) {
            try {
                LineSource::forEachPlainLine(task.path, 0, [&](std::string_view line, int64_t) {
                    // A line shorter than two bytes cannot hold a JSON object. Such lines, and
                    // unparsable or non-object ones, are skipped, so one garbled line does not end
                    // the scan.
                    if (line.size() < 2) return;
                    element record;
                    if (parser.parse(line.data(), line.size(), false).get(record) != simdjson::SUCCESS) return;
                    if (!record.is_object()) return;
                    chat.apply(record, task.mtime);
                });
            } catch (const std::exception& e) {
                // A journal that could not be read (wholly or in part) must not replace the chat's
                // stored usage with a partial one: keep what is stored and report the failure.
                result.replaceExisting = false;
                result.error = e.what();
                return result;
            }
        } else {
            const auto bytes = readRegularFile(task.path);
            element document;
            if (!bytes || parser.parse(*bytes).get(document) != simdjson::SUCCESS || !document.is_object()) {
                result.error = "无法解析 " + task.path;
                return result;
            }
            chat.apply(document, task.mtime);
        }

        // The session id comes from the records, or else from the file stem.
        const std::string sid = chat.sessionId ? *chat.sessionId : fileStem(task.path);
        // Every reply that spent tokens counts, also one that a checkpoint, a patch or a rewind
        // later took out of the conversation: the call was made.
        std::string keyText;
        result.events.reserve(chat.spent().size());
        chat.spent().forEach([&](std::string_view id, std::string_view model, double ts, const Tokens& tokens) {
            // Replies whose counters are all zero give no event.
            if (tokens.isZero()) return;
            // The key depends only on the session and reply ids, so rescanning the same chat gives
            // each reply the same key.
            keyText.assign("g:").append(sid).append(":").append(id);
            UsageEvent event;
            event.key = fnv1a64(keyText);
            event.session = sid;
            event.timestamp = ts;
            event.model = model;
            event.tokens = tokens;
            result.events.push_back(std::move(event));
        });
        // A session patch is made only when the chat produced at least one event.
        if (!result.events.empty()) {
            SessionPatch patch(sid);
            if (const auto folder = projectFolder(task.path))
                patch.project = "gemini:" + std::string(prefixChars(*folder, 12));
            if (chat.kind == "subagent") patch.source = "subagent";
            result.sessions.emplace(sid, std::move(patch));
        }
    } catch (const std::exception& e) {
        // Only memory exhaustion gets here; the scan still never throws.
        result.replaceExisting = false;
        result.events.clear();
        result.sessions.clear();
        result.error = e.what();
    }
    return result;
}

}  // namespace tolvane::GeminiScanner

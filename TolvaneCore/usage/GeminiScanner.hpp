#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#include "TolvaneCore/usage/ScanTypes.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// Reads one Gemini CLI chat file (a whole ".json" document or a ".jsonl" journal of records),
/// replays it into a chat and emits one usage event per model reply that carries tokens.
/// A chat is always read whole and its result replaces the file's earlier events. Never throws.
namespace GeminiScanner {

/// The current version of one message.
struct Message {
    std::string model;
    double ts = 0;
    Tokens tokens;

    friend bool operator==(const Message&, const Message&) = default;
};

/// The replies that spent tokens, each kept with only what its usage event needs (id, model, time,
/// counters), in the order they first carried tokens. A reply that carries tokens again takes the new
/// values; a later version without tokens leaves the counted ones. The ids share one text and the
/// models one table, so a chat that rewinds away many replies keeps a few dozen bytes for each.
class SpentReplies {
public:
    /// Counts the reply `id` with these values: a new id comes last, a known one takes them.
    void record(std::string_view id, std::string_view model, double ts, const Tokens& tokens);
    size_t size() const { return replies_.size(); }
    /// Calls `visit(id, model, ts, tokens)` for each reply in the order they first spent tokens.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (const Reply& r : replies_)
            visit(std::string_view(ids_).substr(r.idAt, r.idSize), std::string_view(models_[r.model]), r.ts,
                  Tokens{r.input, r.output, r.cacheRead, 0, 0, r.reasoning});
    }

private:
    struct Reply {
        double ts = 0;
        int64_t input = 0, output = 0, cacheRead = 0, reasoning = 0;
        uint64_t idAt = 0;
        uint32_t idSize = 0;
        uint32_t model = 0;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::vector<Reply> replies_;
    std::string ids_;  ///< every reply's id, one after the other
    /// Open addressing over `replies_`: index + 1 per slot, 0 for a free one; a power of two in size,
    /// at most half full.
    std::vector<uint32_t> slots_;
    std::vector<std::string> models_;
    std::unordered_map<std::string, uint32_t, TextHash, std::equal_to<>> modelIndex_;

    std::string_view idOf(const Reply& r) const { return std::string_view(ids_).substr(r.idAt, r.idSize); }
    void grow();
};

/// A chat replayed from its records: the session id, the message ids in the order they were first
/// seen, and the current version of each message. Every message keeps its position in the order,
/// so a put, a removal and a rewind cost only the messages they change, and replaying a chat takes
/// time in proportion to its records.
///
/// Beside the conversation it keeps every reply that the records ever gave tokens, whatever became
/// of it later: a checkpoint, a removal or a rewind changes what the chat shows, not the tokens that
/// its replies spent. The conversation holds only the messages it shows; a message it no longer
/// shows is forgotten there and lives on, when it spent tokens, only in the compact ledger.
class ChatState {
public:
    std::optional<std::string> sessionId;
    /// The chat's kind as its header names it ("main", "subagent"), once a record with a session id
    /// carries one.
    std::optional<std::string> kind;

    /// Applies one record (the whole document, or one journal line): its "sessionId", its
    /// "messages", "$set", "$rewindTo", "$patch", and the record itself when it has "id" and "type".
    void apply(simdjson::dom::element record, double fallbackTS);
    /// Stores one message; a message shown already keeps its place and takes the new values.
    void put(simdjson::dom::element message, double fallbackTS);

    /// The number of messages.
    size_t size() const { return shown_.size(); }
    /// The current version of the message with this id, or null.
    const Message* find(std::string_view id) const;
    /// The message ids in order.
    std::vector<std::string> order() const;
    /// Calls `visit(id, message)` for each message in order.
    template <class Visit>
    void forEachInOrder(Visit&& visit) const {
        for (const Shown::value_type* entry : slots_)
            if (entry) visit(entry->first, entry->second.message);
    }
    /// The replies that ever carried tokens.
    const SpentReplies& spent() const { return spent_; }

private:
    struct Entry {
        Message message;  ///< the current version
        size_t slot = 0;  ///< the message's index in `slots_`
    };
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };
    using Shown = std::unordered_map<std::string, Entry, IdHash, std::equal_to<>>;

    Shown shown_;
    /// The shown messages in the order they were first seen; null where one was removed (the gaps are
    /// closed once they outnumber the messages). Elements of an unordered map keep their address.
    std::vector<Shown::value_type*> slots_;
    SpentReplies spent_;

    void patch(simdjson::dom::element patch);
    void remove(std::string_view id);
    /// Drops every message after the slot.
    void cutAfter(size_t slot);
    void closeGaps();
};

FileScanResult scan(const FileTask& task);

}  // namespace GeminiScanner
}  // namespace tolvane

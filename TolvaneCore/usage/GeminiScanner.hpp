#pragma once
#include <memory>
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

/// A chat replayed from its records: the session id, the message ids in the order they were first
/// seen, and the current version of each message. Every message keeps its position in the order,
/// so a put, a removal and a rewind cost only the messages they change, and replaying a chat takes
/// time in proportion to its records.
///
/// Beside the conversation it keeps every reply that the records ever gave tokens, whatever became
/// of it later: a checkpoint, a removal or a rewind changes what the chat shows, not the tokens that
/// its replies spent.
class ChatState {
public:
    std::optional<std::string> sessionId;
    /// The chat's kind as its header names it ("main", "subagent"), once a record with a session id
    /// carries one.
    std::optional<std::string> kind;

    /// Applies one record (the whole document, or one journal line): its "sessionId", its
    /// "messages", "$set", "$rewindTo", "$patch", and the record itself when it has "id" and "type".
    void apply(simdjson::dom::element record, double fallbackTS);
    /// Stores one message; a message seen before keeps its place and takes the new values.
    void put(simdjson::dom::element message, double fallbackTS);

    /// The number of messages.
    size_t size() const { return shown_; }
    /// The current version of the message with this id, or null.
    const Message* find(std::string_view id) const;
    /// The message ids in order.
    std::vector<std::string> order() const;
    /// Calls `visit(id, message)` for each message in order.
    template <class Visit>
    void forEachInOrder(Visit&& visit) const {
        for (const Entries::value_type* entry : slots_)
            if (entry) visit(entry->first, entry->second.message);
    }
    /// The number of replies that ever carried tokens.
    size_t spentCount() const { return spent_.size(); }
    /// Calls `visit(id, reply)` for each reply that ever carried tokens, in the order they were first
    /// given tokens, with the latest version that carried them.
    template <class Visit>
    void forEachSpent(Visit&& visit) const {
        for (const Entries::value_type* entry : spent_) visit(entry->first, entry->second.spentVersion());
    }

private:
    static constexpr size_t hidden = static_cast<size_t>(-1);
    /// Every message the records ever put, also those the conversation no longer shows.
    struct Entry {
        Message message;        ///< the current version
        size_t slot = hidden;   ///< the message's index in `slots_`; `hidden` when the chat does not show it
        bool spent = false;     ///< whether a version carried tokens
        bool latestSpent = false;  ///< whether the current version did
        /// The latest version that carried tokens, kept only once a later version carries none.
        std::unique_ptr<Message> spentBefore;

        const Message& spentVersion() const { return latestSpent ? message : *spentBefore; }
    };
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view id) const noexcept { return std::hash<std::string_view>{}(id); }
    };
    using Entries = std::unordered_map<std::string, Entry, IdHash, std::equal_to<>>;

    Entries entries_;
    /// The shown messages in the order they were first seen; null where one was removed (the gaps are
    /// closed once they outnumber the messages). Elements of an unordered map keep their address.
    std::vector<Entries::value_type*> slots_;
    size_t shown_ = 0;
    /// The replies that carried tokens, by the order they first did.
    std::vector<const Entries::value_type*> spent_;

    void patch(simdjson::dom::element patch);
    void remove(std::string_view id);
    /// Drops every message after the slot.
    void cutAfter(size_t slot);
    void closeGaps();
};

FileScanResult scan(const FileTask& task);

}  // namespace GeminiScanner
}  // namespace tolvane

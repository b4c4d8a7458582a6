#pragma once
#include <optional>
#include <string>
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

/// A chat replayed from its records: the session id, the message ids in the order they were
/// first seen, and the current version of each message. Every id in `order` has a message.
struct ChatState {
    std::optional<std::string> sessionId;
    std::vector<std::string> order;
    std::unordered_map<std::string, Message> messages;

    /// Applies one record (the whole document, or one journal line): its "sessionId", its
    /// "messages", "$set", "$rewindTo", "$patch", and the record itself when it has "id" and "type".
    void apply(simdjson::dom::element record, double fallbackTS);
    /// Stores one message; a message seen before keeps its place and takes the new values.
    void put(simdjson::dom::element message, double fallbackTS);

private:
    void patch(simdjson::dom::element patch);
};

FileScanResult scan(const FileTask& task);

}  // namespace GeminiScanner
}  // namespace tolvane

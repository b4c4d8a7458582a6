#pragma once
#include <string>
#include <vector>

#include "TolvaneCore/base/Error.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane {

/// The one error of account management; what() is the text shown to the user.
class ProfileError : public Error {
public:
    enum class Kind { notLoggedIn, unsupported, processesRunning, keychain, corrupt, io, unidentified, secretService };

    static ProfileError notLoggedIn(Agent agent);
    static ProfileError unsupported(std::string text);
    /// `processes` are "pid name" entries; they are kept for the caller but not put into the text.
    static ProfileError processesRunning(Agent agent, std::vector<std::string> processes);
    /// Claude Code's item in the macOS keychain, through its `security` tool: "钥匙串：" + text.
    static ProfileError keychain(std::string text);
    /// Tolvane's own saved logins in the desktop's Secret Service: "密钥环：" + text.
    static ProfileError secretService(std::string text);
    static ProfileError corrupt(std::string text);
    static ProfileError io(std::string text);
    static ProfileError unidentified(Agent agent);

    Kind kind() const { return kind_; }
    /// The tool of notLoggedIn, processesRunning and unidentified.
    Agent agent() const { return agent_; }
    /// The text of unsupported, keychain, secretService, corrupt and io.
    const std::string& text() const { return text_; }
    const std::vector<std::string>& processes() const { return processes_; }

    friend bool operator==(const ProfileError& a, const ProfileError& b) {
        return a.kind_ == b.kind_ && a.agent_ == b.agent_ && a.text_ == b.text_ && a.processes_ == b.processes_;
    }

private:
    ProfileError(Kind kind, Agent agent, std::string text, std::vector<std::string> processes);

    Kind kind_;
    Agent agent_;
    std::string text_;
    std::vector<std::string> processes_;
};

}  // namespace tolvane

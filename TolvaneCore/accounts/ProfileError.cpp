/*
 * Builds the user-facing message of each ProfileError kind. Each factory fills only the fields its
 * kind uses and leaves the others at Agent::claude, empty text or no processes. The private
 * constructor then turns the kind, tool, text and process count into the message passed to Error.
 */
#include "TolvaneCore/accounts/ProfileError.hpp"

namespace tolvane {

namespace {

// Messages about a tool open with its display name; unsupported and io show their text as it is,
// while keychain, secretService and corrupt put a fixed prefix before it.
std::string describe(ProfileError::Kind kind, Agent agent, const std::string& text, size_t processCount) {
    const std::string name(displayName(agent));
    switch (kind) {
        case ProfileError::Kind::notLoggedIn:
            return name + " 当前没有登录的账号";
        case ProfileError::Kind::unsupported:
        case ProfileError::Kind::io:
            return text;
        case ProfileError::Kind::processesRunning:
            // Only the number of processes enters the message, for example 2 for the entries "101
            // claude" and "102 claude".
            return name + " 还有 " + std::to_string(processCount) +
                   " 个进程在运行。它们内存里握着当前账号的刷新令牌，切换后会把旧账号写回去，甚至让两个账号都掉线。"
                   "请先退出再切换。";
        case ProfileError::Kind::keychain:
            return "钥匙串：" + text;
        case ProfileError::Kind::secretService:
            return "密钥环：" + text;
        case ProfileError::Kind::corrupt:
            return "账号档案损坏：" + text;
        case ProfileError::Kind::unidentified:
            return name +
                   " 上有登录凭据，但读不出它属于哪个账号。为避免覆盖后丢失这份登录，操作已中止——"
                   "请先在终端里确认登录状态正常。";
    }
    // Reached only for a kind value outside the named enumerators.
    return text;
}

}  // namespace

// The base is initialised first, so describe reads `text` and the process count before the members
// below move them away.
ProfileError::ProfileError(Kind kind, Agent agent, std::string text, std::vector<std::string> processes)
    : Error(describe(kind, agent, text, processes.size())),
      kind_(kind),
      agent_(agent),
      text_(std::move(text)),
      processes_(std::move(processes)) {}

ProfileError ProfileError::notLoggedIn(Agent agent) { return {Kind::notLoggedIn, agent, {}, {}}; }
ProfileError ProfileError::unsupported(std::string text) {
    return {Kind::unsupported, Agent::claude, std::move(text), {}};
}
ProfileError ProfileError::processesRunning(Agent agent, std::vector<std::string> processes) {
    return {Kind::processesRunning, agent, {}, std::move(processes)};
}
ProfileError ProfileError::keychain(std::string text) { return {Kind::keychain, Agent::claude, std::move(text), {}}; }
ProfileError ProfileError::secretService(std::string text) {
    return {Kind::secretService, Agent::claude, std::move(text), {}};
}
ProfileError ProfileError::corrupt(std::string text) { return {Kind::corrupt, Agent::claude, std::move(text), {}}; }
ProfileError ProfileError::io(std::string text) { return {Kind::io, Agent::claude, std::move(text), {}}; }
ProfileError ProfileError::unidentified(Agent agent) { return {Kind::unidentified, agent, {}, {}}; }

}  // namespace tolvane

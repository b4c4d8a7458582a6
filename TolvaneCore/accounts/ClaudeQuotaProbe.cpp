/*
 * Finds how much of the logged-in account's usage quota is used by running the claude program with
 * `-p /usage` and reading its JSON output. run checks the login through AccountReader and finds
 * the executable with locateClaude, trying fixed paths first and then `command -v` in an
 * interactive login shell. It then runs the executable with a widened PATH and a 60-second limit
 * and hands the output to parse. parse prefers the structured rate_limits object of a
 * usage_report, read by parseStructured. When that object is missing, parse falls back to scanning
 * the text of a result message with parseText. Both paths map window names to fixed display
 * labels.
 */
#include "TolvaneCore/accounts/ClaudeQuotaProbe.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/regex.h>
#include <unicode/utext.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>

#include "TolvaneCore/accounts/AccountReader.hpp"
#include "TolvaneCore/base/FastTime.hpp"
#include "TolvaneCore/platform/Shell.hpp"
#include "TolvaneCore/base/Text.hpp"

namespace tolvane::ClaudeQuotaProbe {

namespace {

using nlohmann::json;

constexpr double lookupTimeout = 10;
constexpr double probeTimeout = 60;

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

/// A double as the shortest text that reads back to it; whole numbers keep a ".0".
std::string numberText(double value) {
    // to_chars gives the shortest text that reads back to the same value. Fixed form is used for
    // zero and for magnitudes from 1e-4 up to 1e16, scientific otherwise. For example 12 gives
    // "12.0", 0.5 gives "0.5" and 1e20 gives "1e+20".
    char buffer[400];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // Only fixed output can lack a point; scientific text is left as it is.
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

const json* objectMember(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<double> numberMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    // Integer JSON numbers are accepted too and read as doubles.
    return it->get<double>();
}

std::string structuredLabel(const std::string& key) {
    static const std::map<std::string, std::string> labels = {
        {"five_hour", "5 小时"},
        {"seven_day", "每周"},
        {"seven_day_opus", "每周 (Opus)"},
        {"seven_day_sonnet", "每周 (Sonnet)"},
        {"seven_day_overage_included", "每周 (含超额)"},
    };
    // An unknown key is used as its own label.
    auto it = labels.find(key);
    return it == labels.end() ? key : it->second;
}

std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, status));
    // A pattern that fails to compile yields null, which forEachMatch treats as having no matches.
    return U_SUCCESS(status) ? std::move(p) : nullptr;
}

/// Every match of `pattern` in UTF-8 `text`, as byte ranges of the requested groups.
template <typename Visit>
void forEachMatch(const icu::RegexPattern* pattern, std::string_view text, int groups, Visit visit) {
    if (pattern == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    // UText reads the UTF-8 bytes in place, so the 64-bit match indices are byte offsets into
    // `text` and can go straight into substr.
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_SUCCESS(status) && matcher) {
        matcher->reset(ut);
        while (matcher->find(status) && U_SUCCESS(status)) {
            std::vector<std::string_view> parts;
            // Group 0 is the whole match, so parts has groups + 1 entries. A group that took no
            // part in the match gives an empty view.
            for (int g = 0; g <= groups; ++g) {
                int64_t start = matcher->start64(g, status);
                int64_t end = matcher->end64(g, status);
                if (U_FAILURE(status) || start < 0) {
                    parts.emplace_back();
                } else {
                    parts.push_back(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
                }
            }
            if (U_FAILURE(status)) break;
            // The visitor returns false to stop after the current match.
            if (!visit(parts)) break;
        }
    }
    // The matcher is destroyed before the UText it reads from is closed.
    matcher.reset();
    utext_close(ut);
}

std::string textLabel(std::string_view name) {
    static const auto parenthesised = compile(R"(\(([^)]+)\))");
    // Any name containing "session" is the five-hour window. Names without "week" pass through
    // unchanged.
    if (name.find("session") != std::string_view::npos) return "5 小时";
    if (name.find("week") == std::string_view::npos) return std::string(name);
    std::optional<std::string_view> part;
    // Only the first parenthesised part is kept, brackets included (group 0). For example "Current
    // week (foo)" becomes "每周 (foo)". With no brackets, or with "all models" inside them, the
    // label is just "每周".
    forEachMatch(parenthesised.get(), name, 0, [&](const std::vector<std::string_view>& m) {
        part = m[0];
        return false;
    });
    if (!part || part->find("all models") != std::string_view::npos) return "每周";
    return "每周 " + std::string(*part);
}

std::map<std::string, std::string> probeEnvironment() {
    std::map<std::string, std::string> env = processEnvironment();
    // An empty PATH counts as none: appending to it would put the working folder into the search.
    auto path = env.find("PATH");
    const std::string base = path != env.end() && !path->second.empty() ? path->second : "/usr/bin:/bin";
    // The extra folders go last, so programs already found on PATH take precedence.
    env["PATH"] = base + ":/opt/homebrew/bin:/usr/local/bin";
    return env;
}

}  // namespace

std::string defaultLoginShell() {
    // The real user id is used here, not the effective one. The shell must be an absolute path to
    // an executable regular file; otherwise /bin/sh is used.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_shell != nullptr && found->pw_shell[0] == '/' && isExecutableFile(found->pw_shell)) {
        return found->pw_shell;
    }
    return "/bin/sh";
}

std::optional<std::string> locateClaude(const std::string& home, const Settings& settings) {
    // Candidates are tried in order: two per-user install locations, then
    // settings.systemCandidates. The first executable regular file wins.
    std::vector<std::string> candidates{home + "/.local/bin/claude", home + "/.claude/local/claude"};
    candidates.insert(candidates.end(), settings.systemCandidates.begin(), settings.systemCandidates.end());
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }

    const std::string shell = settings.loginShell.value_or(defaultLoginShell());
    // -lic starts an interactive login shell so the user's startup files can set PATH. A shell
    // that fails, is killed or times out yields none.
    auto output = Shell::run(shell, {"-lic", "command -v claude"}, std::nullopt, std::nullopt, lookupTimeout);
    if (!output || output->signaled || output->status != 0) return std::nullopt;
    std::string_view last;
    std::string_view rest(output->stdoutData);
    // Startup files may print text of their own, so only the last non-empty line is taken as the
    // answer.
    while (!rest.empty()) {
        size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        if (!line.empty()) last = line;
    }
    const std::string answer(Text::trim(last));
    // Only an absolute path is run: an alias, a function or a bare name would resolve against
    // whatever folder this program happens to run in.
    if (answer.empty() || answer.front() != '/' || !isExecutableFile(answer)) return std::nullopt;
    return answer;
}

std::optional<QuotaSnapshot> run(const Locations& locations, const Settings& settings) {
    AccountReader reader(locations);
    const AccountIdentity identity = AccountReader::claudeIdentity(reader.claudeOAuthAccount());
    // Without a logged-in account, nothing is run.
    if (!identity.loggedIn) return std::nullopt;
    auto claude = locateClaude(locations.home, settings);
    if (!claude) return std::nullopt;
    // The empty strings are passed as separate empty arguments after --tools and
    // --setting-sources.
    const std::vector<std::string> arguments{"-p", "/usage", "--output-format", "json", "--verbose", "--tools", "",
                                             "--strict-mcp-config", "--setting-sources", "", "--no-session-persistence"};
    auto output = Shell::run(*claude, arguments, std::nullopt, probeEnvironment(), probeTimeout);
    // Only a program that could not be run yields none. A non-zero exit still has its output
    // parsed.
    if (!output) return std::nullopt;
    // The account falls back to "claude" when the identity has no email.
    return parse(output->stdoutData, identity.email.value_or("claude"), identity.plan);
}

QuotaSnapshot parse(std::string_view output, const std::string& account, const std::optional<std::string>& plan) {
    QuotaSnapshot snapshot;
    snapshot.agent = Agent::claude;
    snapshot.account = account;
    snapshot.plan = plan;

    // With exceptions turned off, bad JSON is marked as discarded instead of throwing.
    auto document = json::parse(output, nullptr, false);
    // The output must be a non-empty array in which every element is an object. Anything else
    // gives a snapshot that carries only a note.
    bool hasMessages = !document.is_discarded() && document.is_array() && !document.empty();
    if (hasMessages) {
        for (const auto& message : document) {
            if (!message.is_object()) {
                hasMessages = false;
                break;
            }
        }
    }

    if (!hasMessages) {
        snapshot.note = "claude 没有返回可解析的结果";
    } else {
        // Every message is visited, so rate_limits in a later message replace the windows taken
        // from an earlier one.
        for (const auto& message : document) {
            const json* report = objectMember(message, "usage_report");
            const json* rateLimits = report != nullptr ? objectMember(*report, "rate_limits") : nullptr;
            if (rateLimits != nullptr) {
                snapshot.windows = parseStructured(*rateLimits);
                if (const json* extra = objectMember(*rateLimits, "extra_usage")) {
                    auto enabled = extra->find("is_enabled");
                    auto used = numberMember(*extra, "used_credits");
                    auto limit = numberMember(*extra, "monthly_limit");
                    // The overage note needs is_enabled set to true and both numbers present. For
                    // example, used 3 with limit 50 and currency USD gives "超额用量 3.0 / 50.0 USD".
                    if (enabled != extra->end() && enabled->is_boolean() && enabled->get<bool>() && used && limit) {
                        auto currency = extra->find("currency");
                        const std::string code =
                            currency != extra->end() && currency->is_string() ? currency->get<std::string>() : "";
                        snapshot.note = "超额用量 " + numberText(*used) + " / " + numberText(*limit) + " " + code;
                    }
                }
            }
            // The text of a result message is scanned only while no window has been found yet.
            if (snapshot.windows.empty()) {
                auto type = message.find("type");
                auto result = message.find("result");
                if (type != message.end() && type->is_string() && type->get<std::string>() == "result" &&
                    result != message.end() && result->is_string()) {
                    snapshot.windows = parseText(result->get<std::string>());
                }
            }
        }
        // When neither path found a window, this note replaces any overage note set above.
        if (snapshot.windows.empty()) snapshot.note = "这个账号当前没有返回额度窗口（rate_limits 为空）";
    }
    snapshot.observedAt = FastTime::now();
    return snapshot;
}

std::vector<QuotaWindow> parseStructured(const nlohmann::json& rateLimits) {
    std::vector<QuotaWindow> windows;
    if (!rateLimits.is_object()) return windows;
    // nlohmann keeps object members sorted by key, which is the order the windows come out in.
    for (const auto& [key, value] : rateLimits.items()) {
        if (!value.is_object()) continue;
        // used_percentage is tried first, then used_percent, then utilization. An entry with none
        // of them is skipped.
        std::optional<double> percent = numberMember(value, "used_percentage");
        if (!percent) percent = numberMember(value, "used_percent");
        if (!percent) {
            if (auto utilization = numberMember(value, "utilization")) {
                // utilization up to 1 is taken as a fraction and scaled, so 0.42 becomes 42. Above
                // 1 it is already a percentage, which means a value of exactly 1 becomes 100.
                percent = *utilization <= 1 ? *utilization * 100 : *utilization;
            }
        }
        if (!percent) continue;
        QuotaWindow window;
        window.label = structuredLabel(key);
        window.usedPercent = *percent;
        auto resets = value.find("resets_at");
        if (resets != value.end()) {
            // resets_at may be a number, used as is, or an ISO text parsed by FastTime. Any other
            // type leaves it unset.
            if (resets->is_number()) {
                window.resetsAt = resets->get<double>();
            } else if (resets->is_string()) {
                window.resetsAt = FastTime::parseISO(resets->get<std::string>());
            }
        }
        windows.push_back(std::move(window));
    }
    return windows;
}

std::vector<QuotaWindow> parseText(std::string_view text) {
    // Matches text like "Current week (foo): 37.5% used". Group 1 is the name up to the colon and
    // group 2 is the number.
    static const auto pattern = compile(R"((Current [^:\n]+):\s*(\d+(?:\.\d+)?)% used)");
    std::vector<QuotaWindow> windows;
    forEachMatch(pattern.get(), text, 2, [&](const std::vector<std::string_view>& m) {
        QuotaWindow window;
        window.label = textLabel(m[1]);
        double percent = 0;
        auto [ptr, error] = std::from_chars(m[2].data(), m[2].data() + m[2].size(), percent);
        // A number that does not parse completely becomes 0; the window is kept rather than
        // dropped.
        window.usedPercent = error == std::errc() && ptr == m[2].data() + m[2].size() ? percent : 0;
        windows.push_back(std::move(window));
        return true;
    });
    return windows;
}

}  // namespace tolvane::ClaudeQuotaProbe

/*
 * Exercises ProfileManager against a Sandbox whose root holds the tools' login files, the profile
 * index and a vault of payloads reached through box.store, plus a process list the test can set.
 * Tests save the live Codex or Claude Code login as a profile, switch, detach, rename or delete,
 * then inspect the files on disk, the stored payloads and the index. A switch first captures the
 * outgoing live login as a profile, new or refreshed, and only then writes the target. The fault
 * tests depend on that order: a failure at any step must leave both logins restorable and no
 * payload that no index entry names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/core/ProfileSandbox.hpp"
#include "TolvaneCore/accounts/ProfileError.hpp"

using namespace tolvane;
using namespace tolvane::testing_profiles;
using testing_files::writeFile;
namespace fs = std::filesystem;

namespace {

// Parses the stored bytes for id as JSON. A missing payload yields a null json, so a comparison
// with an expected object fails instead of throwing.
json payloadOf(const Sandbox& box, const std::string& id) {
    auto bytes = box.store->read(id);
    return bytes ? json::parse(*bytes) : json();
}

// Finds a profile by email, for profiles that a switch creates and whose ids the test cannot know
// beforehand.
std::optional<SavedProfile> withEmail(const std::vector<SavedProfile>& profiles, const std::string& email) {
    for (const auto& p : profiles) {
        if (p.email == email) return p;
    }
    return std::nullopt;
}

}  // namespace

// Saving the same identity again refreshes the payload and savedAt but keeps the id and the label
// the user gave.
TEST(ProfileManager, SaveCurrentTwiceRefreshesOneProfile) {
    Sandbox box;
    box.putCodex(codexAuth("a@example.com", "rt-1"));
    auto manager = box.manager();

    const SavedProfile first = manager.saveCurrent(Agent::codex);
    EXPECT_EQ(first.label, "a@example.com");
    EXPECT_EQ(first.email, "a@example.com");
    EXPECT_EQ(first.plan, "ChatGPT Plus");
    // The identity key joins the account id and the email with "|".
    EXPECT_EQ(first.identityKey, "acct-a@example.com|a@example.com");
    // 36 characters of uppercase hex digits and dashes, the UUID text form.
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(first.lastActivated, std::nullopt);
    manager.rename(first.id, "主力");

    // Codex refreshed its tokens meanwhile: the same account, a new payload.
    box.putCodex(codexAuth("a@example.com", "rt-2"));
    const SavedProfile second = manager.saveCurrent(Agent::codex);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.label, "主力");
    EXPECT_GT(second.savedAt, first.savedAt);
    EXPECT_EQ(manager.list(), std::vector<SavedProfile>{second});
    EXPECT_EQ(payloadOf(box, first.id), (json{{"authJSON", codexAuth("a@example.com", "rt-2")}}));
    // The index file is written with mode 0600.
    EXPECT_EQ(modeOf(box.indexPath()), 0600u);
    // The live Codex identity matches the saved profile, but asked for Claude it matches nothing,
    // since profiles are kept per agent.
    EXPECT_EQ(manager.activeProfileID(Agent::codex, manager.reader.codexIdentity()), first.id);
    EXPECT_EQ(manager.activeProfileID(Agent::claude, manager.reader.codexIdentity()), std::nullopt);

    // A label given with the save replaces the old one.
    EXPECT_EQ(manager.saveCurrent(Agent::codex, "备用").label, "备用");
}

// Being logged out is caught before the index or the vault folder is created.
TEST(ProfileManager, SaveCurrentWhileLoggedOutWritesNothing) {
    Sandbox box;
    auto manager = box.manager();
    auto error = errorOf([&] { manager.saveCurrent(Agent::codex); });
    EXPECT_EQ(error, ProfileError::notLoggedIn(Agent::codex));
    EXPECT_FALSE(fs::exists(box.indexPath()));
    EXPECT_FALSE(fs::exists(box.root + "/vault"));
    EXPECT_TRUE(manager.list().empty());
}

// Switching from an unsaved login A to B stores A as a new profile labelled by its email and
// writes B's auth.json byte for byte.
TEST(ProfileManager, CodexRoundTripRestoresTheFileExactly) {
    Sandbox box;
    const std::string authA = codexAuth("a@example.com");
    const std::string authB = codexAuth("b@example.com");
    box.putCodex(authB);
    auto manager = box.manager();
    const SavedProfile b = manager.saveCurrent(Agent::codex);
    box.putCodex(authA);  // the user logged in as A in the terminal; A is not saved

    const SwitchReport toB = manager.switchTo(b.id, false);
    EXPECT_EQ(contents(box.authPath()), authB);
    ASSERT_TRUE(toB.outgoing);
    EXPECT_TRUE(toB.outgoingWasNew);
    EXPECT_EQ(toB.outgoing->label, "a@example.com");
    EXPECT_EQ(payloadOf(box, toB.outgoing->id), (json{{"authJSON", authA}}));
    EXPECT_EQ(toB.activated.id, b.id);
    EXPECT_TRUE(toB.activated.lastActivated);
    // The list holds the activated profile first, then the outgoing one.
    EXPECT_EQ(manager.list(), (std::vector<SavedProfile>{toB.activated, *toB.outgoing}));

    const SwitchReport toA = manager.switchTo(toB.outgoing->id, false);
    EXPECT_EQ(contents(box.authPath()), authA);
    EXPECT_FALSE(toA.outgoingWasNew);
    EXPECT_EQ(toA.outgoing->id, b.id);
    // Leaving B as the outgoing profile does not touch its lastActivated stamp from the first
    // switch.
    EXPECT_EQ(toA.outgoing->lastActivated, toB.activated.lastActivated);
    EXPECT_EQ(manager.list().size(), 2u);
}

// A Claude profile holds both the credentials file and the oauthAccount entry of the config. A
// switch replaces only that entry and keeps the other members as they are on disk now, such as
// numStartups set to 43 after the save.
TEST(ProfileManager, ClaudeRoundTripRestoresCredentialsAndAccount) {
    Sandbox box;
    box.putClaude(claudeCredentials("rt-B"), claudeAccount("b@example.com", "acct-B"));
    auto manager = box.manager();
    const SavedProfile b = manager.saveCurrent(Agent::claude);
    EXPECT_EQ(b.plan, "Claude Max 20x");
    EXPECT_EQ(b.organization, "Team acct-B");
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    json config = box.config();
    config["numStartups"] = 43;  // Claude Code changed other members meanwhile
    writeFile(box.loc.claudeJSON, config.dump());

    const SwitchReport toB = manager.switchTo(b.id, false);
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-B"));
    json expected = config;
    expected["oauthAccount"] = claudeAccount("b@example.com", "acct-B");
    EXPECT_EQ(box.config(), expected);
    ASSERT_TRUE(toB.outgoing);

    manager.switchTo(toB.outgoing->id, false);
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A"));
    EXPECT_EQ(box.config(), config);
    EXPECT_EQ(manager.reader.claudeIdentity().email, "a@example.com");
}

// Switches write through symlinked files. The links stay links to the same targets, each target
// ends with mode 0600, and no temporary file is left beside them.
TEST(ProfileManager, SwitchingKeepsLinkedSettingsFilesLinked) {
    // The user keeps the tools' files in a dotfiles folder and links them into place.
    Sandbox box;
    const std::string dotfiles = box.root + "/dotfiles";
    const std::vector<std::pair<std::string, std::string>> links = {
        {box.authPath(), dotfiles + "/codex/auth.json"},
        {box.loc.claudeJSON, dotfiles + "/claude.json"},
        {box.credentialsPath(), dotfiles + "/claude/credentials.json"},
    };
    writeFile(dotfiles + "/codex/auth.json", codexAuth("a@example.com"));
    writeFile(dotfiles + "/claude/credentials.json", claudeCredentials("rt-A"));
    writeFile(dotfiles + "/claude.json", claudeConfig(claudeAccount("a@example.com", "acct-A")).dump(2));
    for (const auto& [link, target] : links) {
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(target, link);
    }
    auto manager = box.manager();
    const SavedProfile codexA = manager.saveCurrent(Agent::codex);
    const SavedProfile claudeA = manager.saveCurrent(Agent::claude);

    // B logs in; the tools write through the links.
    writeFile(dotfiles + "/codex/auth.json", codexAuth("b@example.com"));
    writeFile(dotfiles + "/claude/credentials.json", claudeCredentials("rt-B"));
    writeFile(dotfiles + "/claude.json", claudeConfig(claudeAccount("b@example.com", "acct-B")).dump(2));

    auto expectLinked = [&](const std::string& email, const std::string& refresh, const std::string& account) {
        for (const auto& [link, target] : links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), target) << link;
            EXPECT_EQ(modeOf(target), 0600u) << target;
        }
        EXPECT_EQ(contents(dotfiles + "/codex/auth.json"), codexAuth(email));
        EXPECT_EQ(contents(dotfiles + "/claude/credentials.json"), claudeCredentials(refresh));
        EXPECT_EQ(box.config(), claudeConfig(claudeAccount(email, account)));
        EXPECT_EQ(contents(box.authPath()), codexAuth(email));
        // Nothing but the files themselves in the dotfiles folders: no temporary file left anywhere.
        size_t entries = 0;
        // is_regular_file adds 1 or 0, so three files give 3 whatever directories exist.
        for (const auto& entry : fs::recursive_directory_iterator(dotfiles)) entries += entry.is_regular_file();
        EXPECT_EQ(entries, 3u);
    };

    // A -> B: switching to A captures B first, so the switches run A, B, A on the files.
    const SwitchReport codexToA = manager.switchTo(codexA.id, false);
    const SwitchReport claudeToA = manager.switchTo(claudeA.id, false);
    expectLinked("a@example.com", "rt-A", "acct-A");
    ASSERT_TRUE(codexToA.outgoing && claudeToA.outgoing);

    manager.switchTo(codexToA.outgoing->id, false);
    manager.switchTo(claudeToA.outgoing->id, false);
    expectLinked("b@example.com", "rt-B", "acct-B");

    manager.switchTo(codexA.id, false);
    manager.switchTo(claudeA.id, false);
    expectLinked("a@example.com", "rt-A", "acct-A");
}

// A dotfiles checkout without the login file yet: the link stays, and the switch creates its file.
TEST(ProfileManager, SwitchingThroughADanglingAuthLinkCreatesItsFile) {
    Sandbox box;
    box.putCodex(codexAuth("a@example.com"));
    auto manager = box.manager();
    const SavedProfile a = manager.saveCurrent(Agent::codex);
    // Detaching removes auth.json itself; symlink_status confirms that not even a link is left.
    manager.detachCurrent(Agent::codex, false);
    ASSERT_FALSE(fs::exists(fs::symlink_status(box.authPath())));
    const std::string target = box.root + "/dotfiles/codex/auth.json";
    fs::create_directories(fs::path(target).parent_path());
    fs::create_symlink(target, box.authPath());

    manager.switchTo(a.id, false);
    EXPECT_TRUE(fs::is_symlink(box.authPath()));
    EXPECT_EQ(fs::read_symlink(box.authPath()), target);
    EXPECT_EQ(contents(target), codexAuth("a@example.com"));
    EXPECT_EQ(modeOf(target), 0600u);
}

// Switching to the profile that is already live writes neither file (their stamps stay equal),
// makes no backups folder and sets no lastActivated. The saved payload is still refreshed with the
// tokens the tool holds now, rt-A2.
TEST(ProfileManager, SwitchToTheLiveProfileLeavesTheToolAlone) {
    Sandbox box;
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    auto manager = box.manager();
    const SavedProfile a = manager.saveCurrent(Agent::claude);
    box.putClaude(claudeCredentials("rt-A2"),
                  claudeAccount("a@example.com", "acct-A"));  // refreshed by the tool
    const FileStamp credentials = stampOf(box.credentialsPath());
    const FileStamp config = stampOf(box.loc.claudeJSON);

    const SwitchReport report = manager.switchTo(a.id, false);
    EXPECT_EQ(report.activated, a);
    EXPECT_EQ(report.outgoing, std::nullopt);
    EXPECT_FALSE(report.outgoingWasNew);
    EXPECT_EQ(stampOf(box.credentialsPath()), credentials);
    EXPECT_EQ(stampOf(box.loc.claudeJSON), config);
    EXPECT_FALSE(fs::exists(box.loc.appSupport + "/backups"));
    ASSERT_EQ(manager.list().size(), 1u);
    EXPECT_EQ(manager.list()[0].lastActivated, std::nullopt);
    EXPECT_EQ(payloadOf(box, a.id)["credentials"], claudeCredentials("rt-A2"));
}

// Each refusal leaves auth.json and the index exactly as they were.
TEST(ProfileManager, SwitchRefusals) {
    Sandbox box;
    box.putCodex(codexAuth("b@example.com"));
    auto manager = box.manager();
    const SavedProfile b = manager.saveCurrent(Agent::codex);
    manager.rename(b.id, "B 号");
    const std::string authA = codexAuth("a@example.com");
    box.putCodex(authA);
    const std::string index = *contents(box.indexPath());

    box.processes[Agent::codex] = {"42 codex"};
    // Without force, a running Codex process stops the switch.
    EXPECT_EQ(errorOf([&] { manager.switchTo(b.id, false); }),
              ProfileError::processesRunning(Agent::codex, {"42 codex"}));
    // An unknown id is refused even with force, so this refusal has nothing to do with running
    // processes.
    EXPECT_EQ(errorOf([&] { manager.switchTo("6B1E0F7C-3A2D-4E59-8C41-7F0B9D2E6A18", true); }),
              ProfileError::corrupt("档案不存在"));
    box.store->del(b.id);
    // An index entry whose payload is gone is refused with an error that names the entry's label.
    EXPECT_EQ(errorOf([&] { manager.switchTo(b.id, true); }), ProfileError::corrupt("找不到 B 号 的令牌"));
    EXPECT_EQ(contents(box.authPath()), authA);
    EXPECT_EQ(contents(box.indexPath()), index);

    // With force, the switch goes on while the tool runs.
    box.store->write(b.id, json{{"authJSON", codexAuth("b@example.com")}}.dump());
    manager.switchTo(b.id, true);
    EXPECT_EQ(contents(box.authPath()), codexAuth("b@example.com"));
}

// With no live login there is nothing to capture: outgoing is empty and the target is still
// written and marked activated.
TEST(ProfileManager, SwitchWhileLoggedOutWritesTheTarget) {
    Sandbox box;
    box.putCodex(codexAuth("b@example.com"));
    auto manager = box.manager();
    const SavedProfile b = manager.saveCurrent(Agent::codex);
    fs::remove(box.authPath());
    const SwitchReport report = manager.switchTo(b.id, false);
    EXPECT_EQ(report.outgoing, std::nullopt);
    EXPECT_TRUE(report.activated.lastActivated);
    EXPECT_EQ(contents(box.authPath()), codexAuth("b@example.com"));
}

// Detach stores the live login as a profile, then removes the tool's login file.
TEST(ProfileManager, DetachSavesThenLogsOut) {
    Sandbox box;
    const std::string authA = codexAuth("a@example.com");
    box.putCodex(authA);
    auto manager = box.manager();
    const auto detached = manager.detachCurrent(Agent::codex, false);
    ASSERT_TRUE(detached);
    EXPECT_FALSE(fs::exists(box.authPath()));
    EXPECT_EQ(manager.list(), std::vector<SavedProfile>{*detached});
    EXPECT_EQ(payloadOf(box, detached->id), (json{{"authJSON", authA}}));

    // Claude Code already logged out, with a stale account entry: it is cleared all the same.
    box.putClaude(std::nullopt, claudeAccount("a@example.com", "acct-A"));
    // With no credentials nothing is saved, so the result is nullopt, yet the stale oauthAccount
    // entry is still cleared.
    EXPECT_EQ(manager.detachCurrent(Agent::claude, false), std::nullopt);
    EXPECT_EQ(box.config(), claudeConfig(std::nullopt));
    EXPECT_EQ(manager.list().size(), 1u);

    // A running tool stops the detach before anything is read.
    box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
    box.processes[Agent::claude] = {"7 claude", "9 claude"};
    EXPECT_EQ(errorOf([&] { manager.detachCurrent(Agent::claude, false); }),
              ProfileError::processesRunning(Agent::claude, {"7 claude", "9 claude"}));
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A"));
}

// Credentials without an account entry cannot be matched to any identity, so switch and detach
// both stop and leave the credentials and the config untouched.
TEST(ProfileManager, UnidentifiedCredentialsStopSwitchAndDetach) {
    Sandbox box;
    box.putClaude(claudeCredentials("rt-B"), claudeAccount("b@example.com", "acct-B"));
    auto manager = box.manager();
    const SavedProfile b = manager.saveCurrent(Agent::claude);
    // A login whose account entry is gone: it belongs to no one this system can name.
    box.putClaude(claudeCredentials("rt-X"), std::nullopt);
    const std::string config = *contents(box.loc.claudeJSON);

    EXPECT_EQ(errorOf([&] { manager.switchTo(b.id, false); }), ProfileError::unidentified(Agent::claude));
    EXPECT_EQ(errorOf([&] { manager.detachCurrent(Agent::claude, false); }),
              ProfileError::unidentified(Agent::claude));
    EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-X"));
    EXPECT_EQ(contents(box.loc.claudeJSON), config);
}

// An auth.json that exists but cannot be read must raise unidentified rather than count as logged
// out, which would let a switch overwrite it. A link to /proc/self/mem fails on read, and a folder
// cannot be read as a file.
TEST(ProfileManager, AnAuthJSONThatCannotBeReadIsNotTakenForLoggedOut) {
    // CI runs as root, so the unreadable file is made another way than by its permissions.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::function<bool(const std::string&)> stillThere;
    };
    const std::vector<Case> cases = {
        {"a file whose reads fail", [](const std::string& p) { fs::create_symlink("/proc/self/mem", p); },
         [](const std::string& p) { return fs::is_symlink(p) && fs::read_symlink(p) == "/proc/self/mem"; }},
        {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); },
         [](const std::string& p) { return fs::exists(p + "/inside"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.putCodex(codexAuth("b@example.com"));
        auto manager = box.manager();
        const SavedProfile b = manager.saveCurrent(Agent::codex);
        fs::remove(box.authPath());
        c.make(box.authPath());
        const std::string index = *contents(box.indexPath());

        const auto unidentified = ProfileError::unidentified(Agent::codex);
        EXPECT_EQ(errorOf([&] { manager.saveCurrent(Agent::codex); }), unidentified);
        EXPECT_EQ(errorOf([&] { manager.switchTo(b.id, true); }), unidentified);
        EXPECT_EQ(errorOf([&] { manager.detachCurrent(Agent::codex, true); }), unidentified);
        // The unreadable entry is neither removed nor replaced, and the index is unchanged.
        EXPECT_TRUE(c.stillThere(box.authPath()));
        EXPECT_EQ(contents(box.indexPath()), index);
    }
}

// Renaming an unknown id leaves the index file's stamp unchanged. Deleting removes both the entry
// and its payload, leaving the index as "[]".
TEST(ProfileManager, RenameAndDelete) {
    Sandbox box;
    box.putCodex(codexAuth("a@example.com"));
    auto manager = box.manager();
    const SavedProfile a = manager.saveCurrent(Agent::codex);
    const FileStamp index = stampOf(box.indexPath());

    manager.rename("6B1E0F7C-3A2D-4E59-8C41-7F0B9D2E6A18", "x");
    EXPECT_EQ(stampOf(box.indexPath()), index) << "an unknown id writes nothing";

    manager.rename(a.id, "新名字");
    EXPECT_EQ(manager.list()[0].label, "新名字");

    manager.del(a.id);
    EXPECT_TRUE(manager.list().empty());
    EXPECT_EQ(box.store->read(a.id), std::nullopt);
    EXPECT_EQ(contents(box.indexPath()), "[]");

    // A payload left without an entry is removed all the same.
    const std::string orphan = "6B1E0F7C-3A2D-4E59-8C41-7F0B9D2E6A18";
    box.store->write(orphan, "{}");
    manager.del(orphan);
    EXPECT_EQ(box.store->read(orphan), std::nullopt);
}

TEST(ProfileManager, AnIndexThatDoesNotDecodeIsNeverOverwritten) {
    Sandbox box;
    box.putCodex(codexAuth("a@example.com"));
    auto manager = box.manager();
    const SavedProfile a = manager.saveCurrent(Agent::codex);
    // A hand edit broke one entry.
    std::string text = *contents(box.indexPath());
    // The ten characters of "\"agent\": 2" become a string value, so that entry no longer decodes
    // while the JSON stays valid.
    text.replace(text.find("\"agent\": 2"), 10, "\"agent\": \"codex\"");
    writeFile(box.indexPath(), text);

    // Reads treat an index that does not decode as empty instead of throwing.
    EXPECT_TRUE(manager.list().empty());
    EXPECT_EQ(manager.activeProfileID(Agent::codex, manager.reader.codexIdentity()), std::nullopt);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"saveCurrent", [&] { manager.saveCurrent(Agent::codex); }},
        {"switchTo", [&] { manager.switchTo(a.id, true); }},
        {"detachCurrent", [&] { manager.detachCurrent(Agent::codex, true); }},
        {"rename", [&] { manager.rename(a.id, "x"); }},
        {"del", [&] { manager.del(a.id); }},
    };
    // Every operation that writes refuses with the same io error, even with force. The index text,
    // auth.json and the payload are all left as they were.
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf(operation), ProfileError::io("profiles.json 无法解析，为避免覆盖已中止"));
        EXPECT_EQ(contents(box.indexPath()), text);
        EXPECT_EQ(contents(box.authPath()), codexAuth("a@example.com"));
        EXPECT_TRUE(box.store->read(a.id));
    }
}

// failStore makes store writes fail outright. For the other faults, onceAfterWrite runs after the
// first store write and puts a folder where the named file was, so the next write of that file
// fails. The file is then restored from saved.
TEST(ProfileManager, AFailureHalfWayLeavesEveryLoginRestorable) {
    // Each fault strikes once the outgoing login A has been put into the secret store, and is repaired
    // after the failed switch. A must then still come back whole: from the tool or from its profile.
    struct Fault {
        const char* name;
        Agent agent;
        std::string path;  // a folder takes the place of this file while the fault lasts
        bool failStore = false;
    };
    // Only used to get the paths relative to a root, because each loop case builds its own Sandbox
    // with its own root.
    Sandbox paths;  // only to name the paths
    const auto relative = [&](const std::string& path) { return path.substr(paths.root.size()); };
    const std::vector<Fault> faults = {
        {"the outgoing login cannot be stored", Agent::codex, "", true},
        {"the index cannot be saved", Agent::codex, relative(paths.indexPath())},
        {"auth.json cannot be written", Agent::codex, relative(paths.authPath())},
        {"Claude Code's configuration cannot be written", Agent::claude, relative(paths.loc.claudeJSON)},
        {"Claude Code's credentials cannot be written", Agent::claude, relative(paths.credentialsPath())},
    };
    const std::string authA = codexAuth("a@example.com");
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        Sandbox box;
        auto manager = box.manager();
        if (f.agent == Agent::codex) {
            box.putCodex(codexAuth("b@example.com"));
        } else {
            box.putClaude(claudeCredentials("rt-B"), claudeAccount("b@example.com", "acct-B"));
        }
        const SavedProfile b = manager.saveCurrent(f.agent);
        if (f.agent == Agent::codex) {
            box.putCodex(authA);
        } else {
            box.putClaude(claudeCredentials("rt-A"), claudeAccount("a@example.com", "acct-A"));
        }
        // Claude Code's config while A is live, compared after the final switch back to A.
        const json configA = box.config();

        const std::string blocked = box.root + f.path;
        std::optional<std::string> saved;
        box.store->failWrites = f.failStore;
        if (!f.path.empty()) {
            box.store->onceAfterWrite = [&] {
                saved = contents(blocked);
                fs::remove(blocked);
                fs::create_directories(blocked + "/in-the-way");
            };
        }
        // The switch must throw from whichever step the fault reaches.
        EXPECT_THROW(manager.switchTo(b.id, false), Error);
        box.store->failWrites = false;
        if (!f.path.empty()) {
            fs::remove_all(blocked);
            if (saved) writeFile(blocked, *saved);
        }

        // Back to B (saving whatever the tool holds now), then to A.
        manager.switchTo(b.id, false);
        const auto a = withEmail(manager.list(), "a@example.com");
        ASSERT_TRUE(a);
        manager.switchTo(a->id, false);
        if (f.agent == Agent::codex) {
            EXPECT_EQ(contents(box.authPath()), authA);
        } else {
            EXPECT_EQ(contents(box.credentialsPath()), claudeCredentials("rt-A"));
            EXPECT_EQ(box.config(), configA);
        }
        // Exactly A and B, with no extra profile left behind by the failed attempt.
        EXPECT_EQ(manager.list().size(), 2u);
    }
}

// The index is blocked after the live login A has gone into the vault as a new payload. Each
// operation must throw without leaving that payload, so the vault holds only B's.
TEST(ProfileManager, AnOperationThatFailsLeavesNoTokenThatNoProfileNames) {
    // The index cannot be saved once the live login went into the vault as a new profile.
    const std::vector<std::pair<const char*, std::function<void(ProfileManager&, const SavedProfile&)>>> operations = {
        {"saveCurrent", [](ProfileManager& m, const SavedProfile&) { m.saveCurrent(Agent::codex); }},
        {"switchTo", [](ProfileManager& m, const SavedProfile& b) { m.switchTo(b.id, false); }},
        {"detachCurrent", [](ProfileManager& m, const SavedProfile&) { m.detachCurrent(Agent::codex, false); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        Sandbox box;
        auto manager = box.manager();
        box.putCodex(codexAuth("b@example.com"));
        const SavedProfile b = manager.saveCurrent(Agent::codex);
        box.putCodex(codexAuth("a@example.com"));
        const std::string index = *contents(box.indexPath());
        box.store->onceAfterWrite = [&] {
            fs::remove(box.indexPath());
            fs::create_directories(box.indexPath() + "/in-the-way");
        };
        EXPECT_THROW(operation(manager, b), Error);
        fs::remove_all(box.indexPath());
        writeFile(box.indexPath(), index);

        std::vector<std::string> vault;
        // Vault entries are named by profile id, so the folder should list only b.id.
        for (const auto& entry : fs::directory_iterator(box.root + "/vault")) vault.push_back(entry.path().filename());
        EXPECT_EQ(vault, std::vector<std::string>{b.id});
        // The failed operation must not have removed or rewritten the live login.
        EXPECT_EQ(contents(box.authPath()), codexAuth("a@example.com"));
    }
}

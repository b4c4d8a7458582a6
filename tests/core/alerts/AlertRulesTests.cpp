/*
 * Checks the alert settings: the three presets and their values, how preset() recognises them,
 * JSON encoding and decoding where absent members keep standard values but any malformed member
 * fails the whole decode, migration of a single legacy "quota" rule into fiveHour and weekly, and
 * the file side. Saving creates folders, writes compact JSON with the umask-derived mode and
 * leaves no temporary file; settings that cannot be read are reported by read, fall back to
 * standard, and are moved aside before the next save replaces them, and a symlinked settings file
 * is written through its link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "TolvaneCore/alerts/AlertRules.hpp"

using namespace tolvane;
using nlohmann::json;
using Preset = AlertRules::Preset;

namespace {
// Expects the text to decode; on failure it records the test failure and returns default rules so
// the remaining checks still run.
AlertRules decode(const std::string& text) {
    auto r = AlertRules::fromJSONText(text);
    EXPECT_TRUE(r) << text;
    return r ? *r : AlertRules{};
}

// The process id and case name keep runs and cases apart; leftovers are removed but the folder is
// not created, so save has to make it.
std::string sandbox(const std::string& name) {
    auto dir = std::filesystem::path(testing::TempDir()) /
               ("alert-rules-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    return dir.string();
}
}  // namespace

TEST(AlertRules, PresetValues) {
    const AlertRules standard;
    EXPECT_EQ(standard, AlertRules::standard());
    // Quota arguments follow the JSON member order: enabled, thresholds, repeatFrom,
    // repeatMinutes, pace.
    EXPECT_EQ(standard.weekly, AlertRules::Quota(true, {50, 70, 85, 95}, 85, 120, true));
    EXPECT_EQ(standard.fiveHour, AlertRules::Quota(true, {70, 85, 95}, 85, 30, true));

    const auto relaxed = AlertRules::relaxed();
    EXPECT_EQ(relaxed.fiveHour, AlertRules::Quota(true, {80, 95}, 95, 60, false));
    EXPECT_EQ(relaxed.weekly, AlertRules::Quota(true, {80, 95}, 95, 240, false));
    EXPECT_EQ(relaxed.reminderMinutes, 0);
    EXPECT_EQ(relaxed.projects.count, 7);

    const auto strict = AlertRules::strict();
    EXPECT_EQ(strict.weekly, AlertRules::Quota(true, {50, 70, 85, 95}, 70, 60, true));
    EXPECT_DOUBLE_EQ(strict.spike.factor, 1.2);
    EXPECT_DOUBLE_EQ(strict.longRun.hours, 2.0);

    // For each preset its rules must be recognised as that preset and its raw name must map back;
    // raw names are case-sensitive and "custom" is not one.
    for (Preset p : AlertRules::allPresets) {
        EXPECT_EQ(AlertRules::rules(p).preset(), p);
        EXPECT_EQ(AlertRules::presetFromRaw(AlertRules::rawValue(p)), p);
    }
    EXPECT_FALSE(AlertRules::presetFromRaw("Standard"));
    EXPECT_FALSE(AlertRules::presetFromRaw("custom"));
    EXPECT_EQ(AlertRules::title(Preset::strict), "严格");
}

// preset() leaves systemNotifications out of its comparison while == includes it, so changed
// notifications keep the preset but break equality.
TEST(AlertRules, PresetIgnoresNotificationsAndThresholdOrderCounts) {
    auto r = AlertRules::strict();
    r.systemNotifications = false;
    EXPECT_EQ(r.preset(), Preset::strict);
    EXPECT_NE(r, AlertRules::strict());

    AlertRules reordered;
    reordered.fiveHour.thresholds = {70, 95, 85};
    // Threshold lists compare in order: {70, 95, 85} is not the standard {70, 85, 95}, so no
    // preset is found.
    EXPECT_FALSE(reordered.preset());
}

// quota(kind) hands back a copy: clearing its thresholds leaves r equal to the standard rules.
TEST(AlertRules, QuotaIsACopyAndEnabledAnyIgnoresNotifications) {
    AlertRules r;
    auto weekly = r.quota(QuotaWindowKind::weekly);
    EXPECT_EQ(weekly, r.weekly);
    weekly.thresholds.clear();
    EXPECT_EQ(r, AlertRules::standard());
    EXPECT_EQ(r.quota(QuotaWindowKind::fiveHour), r.fiveHour);

    r.spike.enabled = r.daily.enabled = r.longRun.enabled = r.projects.enabled = false;
    r.fiveHour.enabled = false;
    // weekly is still enabled; systemNotifications stays true throughout and does not count
    // towards enabledAny.
    EXPECT_TRUE(r.enabledAny());
    r.weekly.enabled = false;
    EXPECT_FALSE(r.enabledAny());
}

// Encoding checks no ranges: an empty threshold list, unsorted and negative thresholds, INT64_MAX
// tokens and a negative reminder all survive the round trip.
TEST(AlertRules, RoundTripOfEveryPresetAndCustomValues) {
    auto custom = AlertRules::strict();
    custom.systemNotifications = false;
    custom.fiveHour.thresholds = {};
    custom.weekly.thresholds = {99, -5, 40};
    custom.spike.minTokens = INT64_MAX;
    custom.reminderMinutes = -3;
    for (const AlertRules& r : {AlertRules::relaxed(), AlertRules::standard(), AlertRules::strict(), custom}) {
        auto j = r.toJSON();
        ASSERT_TRUE(j);
        // Eight top-level members are written and the legacy "quota" member never is.
        EXPECT_EQ(j->size(), 8u);
        EXPECT_FALSE(j->contains("quota"));
        auto back = AlertRules::fromJSON(*j);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, r);
    }
    auto bad = AlertRules::standard();
    bad.longRun.hours = std::nan("");
    // A NaN anywhere in the rules makes the whole encoding fail.
    EXPECT_FALSE(bad.toJSON());
}

TEST(AlertRules, DecodingKeepsStandardValuesForAbsentMembers) {
    EXPECT_EQ(decode("{}"), AlertRules::standard());
    EXPECT_EQ(decode("{}").preset(), Preset::standard);
    // A null member counts as absent and an unknown member is skipped.
    EXPECT_EQ(decode(R"({"spike":null,"weekly":null,"unknown":[1]})"), AlertRules::standard());

    auto quiet = decode(R"({"reminderMinutes":0})");
    EXPECT_EQ(quiet.reminderMinutes, 0);
    // reminderMinutes 0 alone matches no preset: relaxed also has 0 but its other rules differ
    // from standard.
    EXPECT_FALSE(quiet.preset());

    // An unknown member inside a rule ("note") is ignored as well.
    auto tuned = decode(R"({"daily":{"factor":2.5,"minTokens":5.0,"enabled":false,"note":"x"},"systemNotifications":false})");
    EXPECT_DOUBLE_EQ(tuned.daily.factor, 2.5);
    EXPECT_EQ(tuned.daily.minTokens, 5);  // a whole number written with a zero fraction reads as an integer
    EXPECT_FALSE(tuned.daily.enabled);
    EXPECT_FALSE(tuned.systemNotifications);
}

// Each text must fail as a whole: a top-level array, a rule missing members, a fraction or text
// where an integer is read, an overflow past INT64_MAX, 1 for a boolean, a legacy "quota" with a
// bad member, or truncated JSON.
TEST(AlertRules, DecodingFailsAsAWhole) {
    const char* failures[] = {
        R"([])",
        R"({"spike":{"enabled":false}})",
        R"({"longRun":{"enabled":true,"hours":3,"gapMinutes":10.5}})",
        R"({"projects":{"enabled":true,"windowMinutes":60,"count":"5"}})",
        R"({"reminderMinutes":1.5})",
        R"({"reminderMinutes":9223372036854775808})",
        R"({"systemNotifications":1})",
        R"({"fiveHour":{"enabled":true,"thresholds":[70,85.5],"repeatFrom":85,"repeatMinutes":30,"pace":true}})",
        R"({"fiveHour":{"enabled":true,"thresholds":[70],"repeatFrom":85,"repeatMinutes":30}})",
        R"({"quota":{"enabled":1,"thresholds":[],"repeatFrom":85,"repeatMinutes":30,"pace":true}})",
        R"({"spike": )",
    };
    for (const char* text : failures) EXPECT_FALSE(AlertRules::fromJSONText(text)) << text;
}

// Without "fiveHour", a legacy "quota" becomes fiveHour; the decoded rules with that fiveHour are
// then compared with the presets apart from weekly, a match takes that preset's weekly rule and
// otherwise weekly copies the quota rule.
TEST(AlertRules, LegacyQuotaMigration) {
    const std::string relaxedQuota =
        R"({"enabled":true,"thresholds":[80,95],"repeatFrom":95,"repeatMinutes":60,"pace":false})";
    const std::string standardQuota =
        R"({"enabled":true,"thresholds":[70,85,95],"repeatFrom":85,"repeatMinutes":30,"pace":true})";
    const std::string relaxedOthers =
        R"("spike":{"enabled":true,"windowMinutes":60,"factor":2.5,"minTokens":20000000},)"
        R"("daily":{"enabled":true,"factor":3.0,"minTokens":100000000},)"
        R"("longRun":{"enabled":true,"hours":5.0,"gapMinutes":10},)"
        R"("projects":{"enabled":true,"windowMinutes":60,"count":7},"reminderMinutes":0,)";
    const auto relaxedQuotaRule = AlertRules::Quota(true, {80, 95}, 95, 60, false);
    const auto standardQuotaRule = AlertRules::Quota(true, {70, 85, 95}, 85, 30, true);

    // The other rules follow the relaxed preset: weekly becomes the relaxed weekly rule.
    auto migrated = decode("{" + relaxedOthers + R"("systemNotifications":false,"quota":)" + relaxedQuota + "}");
    EXPECT_EQ(migrated.fiveHour, relaxedQuotaRule);
    // 240 is the relaxed preset's weekly repeat, not the 60 of the quota rule it came from.
    EXPECT_EQ(migrated.weekly.repeatMinutes, 240);
    EXPECT_EQ(migrated.preset(), Preset::relaxed);

    // A reminder that follows no preset: weekly is a copy of the quota rule.
    auto custom = decode(R"({"reminderMinutes":45,"quota":)" + standardQuota + "}");
    EXPECT_EQ(custom.fiveHour, standardQuotaRule);
    EXPECT_EQ(custom.weekly, standardQuotaRule);

    // Only "quota": compared with the standard values of every other rule.
    EXPECT_EQ(decode(R"({"quota":)" + standardQuota + "}"), AlertRules::standard());
    auto onlyRelaxedQuota = decode(R"({"quota":)" + relaxedQuota + "}");
    // With every other rule standard, a relaxed fiveHour matches no preset, so weekly copies the
    // quota rule.
    EXPECT_EQ(onlyRelaxedQuota.weekly, relaxedQuotaRule);

    // With "fiveHour", "quota" is ignored; without both, "weekly" is not read.
    const std::string weeklyRule =
        R"({"enabled":false,"thresholds":[1],"repeatFrom":1,"repeatMinutes":1,"pace":false})";
    auto modern = decode(R"({"fiveHour":)" + relaxedQuota + R"(,"quota":)" + standardQuota + "}");
    EXPECT_EQ(modern.fiveHour, relaxedQuotaRule);
    EXPECT_EQ(modern.weekly, AlertRules::standard().weekly);
    // A weekly rule without fiveHour is dropped: the rules stay standard, and with a quota present
    // weekly comes from the migration instead.
    EXPECT_EQ(decode(R"({"weekly":)" + weeklyRule + "}"), AlertRules::standard());
    auto legacyWithWeekly = decode(R"({"weekly":)" + weeklyRule + R"(,"quota":)" + relaxedQuota + "}");
    EXPECT_EQ(legacyWithWeekly.weekly, relaxedQuotaRule);
}

TEST(AlertRules, FileLoadAndSave) {
    const auto dir = sandbox("file");
    const auto path = dir + "/data/alert-rules.json";
    // A missing file loads as the standard rules.
    EXPECT_EQ(AlertRules::load(path), AlertRules::standard());  // missing

    auto r = AlertRules::strict();
    r.systemNotifications = false;
    ASSERT_TRUE(r.save(path));  // creates the folders
    EXPECT_EQ(AlertRules::load(path), r);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
    // Only the settings file is in the folder, so no temporary file is left after saving.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/data"), {}), 1);

    // umask can only be read by setting it, so it is set and at once restored before the mode
    // check.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // Settings that fail to decode load as standard; a partial valid document keeps its own values
    // over the standard ones.
    std::ofstream(path) << R"({"spike":{"enabled":false}})";
    EXPECT_EQ(AlertRules::load(path), AlertRules::standard());
    std::ofstream(path) << R"({"reminderMinutes":7})";
    EXPECT_EQ(AlertRules::load(path).reminderMinutes, 7);

    // A folder where the file should be: saving fails and loading gives the standard rules.
    std::filesystem::remove(path);
    // A folder at the settings path makes save fail and load fall back to standard.
    std::filesystem::create_directories(path);
    EXPECT_FALSE(r.save(path));
    EXPECT_EQ(AlertRules::load(path), AlertRules::standard());
}

// Saved settings that cannot be used are reported, and kept beside the file before a save replaces them.
TEST(AlertRules, SettingsThatCannotBeUsedAreReportedAndKeptAsideBeforeTheNextSave) {
    namespace fs = std::filesystem;
    // Each case builds an unusable entry at the path, gives the reason read must report and checks
    // the entry set aside by the next save.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string reason;                                  // after "<path>："
        std::function<bool(const std::string& aside)> kept;  // what the copy aside holds
    };
    // Builds a check that the copy aside is a regular entry, not a link, holding exactly the given
    // bytes.
    auto holds = [](std::string text) {
        return [text](const std::string& aside) {
            std::ifstream in(aside);
            return !fs::is_symlink(aside) && std::string((std::istreambuf_iterator<char>(in)), {}) == text;
        };
    };
    // Undecodable and non-settings JSON share one reason; a pipe and a link to /dev/zero are
    // refused as not regular files and moved aside as they are, so neither is read; a file one
    // byte past 64 MiB is refused by size.
    const std::vector<Case> cases = {
        {"not JSON", [](const std::string& p) { std::ofstream(p) << "{\"spike\":"; }, "内容无法解析", holds("{\"spike\":")},
        {"not settings", [](const std::string& p) { std::ofstream(p) << R"({"spike":{"enabled":false}})"; }, "内容无法解析",
         holds(R"({"spike":{"enabled":false}})")},
        {"a pipe", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "不是普通文件",
         [](const std::string& aside) { return fs::is_fifo(aside); }},
        {"a link to an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "不是普通文件",
         [](const std::string& aside) { return fs::is_symlink(aside) && fs::read_symlink(aside) == "/dev/zero"; }},
        {"a file past the size cap", [](const std::string& p) {
             std::ofstream(p) << "{";
             // Resizing extends the one-byte file with a hole, so the cap is passed without
             // writing 64 MiB.
             fs::resize_file(p, (size_t{64} << 20) + 1);  // sparse: quick to make
         }, "文件过大（超过 64 MiB）", [](const std::string& aside) { return fs::file_size(aside) == (size_t{64} << 20) + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = sandbox(std::string("unusable-") + c.name);
        fs::create_directories(dir);
        const auto path = dir + "/alert-rules.json";
        c.make(path);

        // read reports the fault as the path and the reason, while the rules fall back to
        // standard.
        const AlertRules::Stored stored = AlertRules::read(path);
        EXPECT_EQ(stored.rules, AlertRules::standard());
        EXPECT_EQ(stored.failure, path + "：" + c.reason);
        EXPECT_EQ(AlertRules::load(path), AlertRules::standard());

        // Saving over the unusable entry succeeds, and the new file reads back as strict with no
        // failure.
        ASSERT_TRUE(AlertRules::strict().save(path));
        EXPECT_EQ(AlertRules::read(path).rules, AlertRules::strict());
        EXPECT_EQ(AlertRules::read(path).failure, std::nullopt);
        // The only other entry in the folder is the set-aside copy, whose name starts with the
        // path plus ".unreadable-".
        std::vector<std::string> asides;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().string() != path) asides.push_back(e.path().string());
        ASSERT_EQ(asides.size(), 1u);
        EXPECT_EQ(asides[0].rfind(path + ".unreadable-", 0), 0u) << asides[0];
        EXPECT_TRUE(c.kept(asides[0]));
        // Settings that decode are replaced as always, without a copy.
        ASSERT_TRUE(AlertRules::relaxed().save(path));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
    }
}

// The link is relative and dangling at first; save must create its target rather than replace the
// link with a file.
TEST(AlertRules, SavingThroughALinkWritesTheLinkedFile) {
    namespace fs = std::filesystem;
    const auto dir = sandbox("linked");
    fs::create_directories(dir + "/dotfiles");
    fs::create_directories(dir + "/data");
    const auto path = dir + "/data/alert-rules.json";
    fs::create_symlink("../dotfiles/alert-rules.json", path);  // its file is not there yet
    ASSERT_TRUE(AlertRules::strict().save(path));
    ASSERT_TRUE(AlertRules::relaxed().save(path));
    EXPECT_EQ(fs::read_symlink(path), "../dotfiles/alert-rules.json");
    EXPECT_EQ(AlertRules::load(dir + "/dotfiles/alert-rules.json"), AlertRules::relaxed());

    // A damaged linked file is copied aside beside the link; the link and its file stay.
    std::ofstream(dir + "/dotfiles/alert-rules.json") << "{damaged";
    // The damaged target is set aside in the link's folder (link plus copy), while the target
    // folder keeps only the rewritten file.
    ASSERT_TRUE(AlertRules::strict().save(path));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(AlertRules::load(dir + "/dotfiles/alert-rules.json"), AlertRules::strict());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/data"), {}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/dotfiles"), {}), 1);
}

/*
 * Builds the demo sandbox in three steps whose order matters. refuseRealFolders rejects the root
 * before anything is written. writeFiles hands one shared Context to the account and log steps.
 * run then indexes the fresh logs into the sandbox's usage store and adds one Claude quota
 * snapshot. write is the file writer every step uses: it creates the missing parent folders, then
 * lets AtomicFile create or replace the file. The returned Summary holds the store's own counts,
 * read after indexing.
 */
#include "TolvaneCLI/demo/DemoSeed.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "TolvaneCLI/demo/DemoSeedSteps.hpp"
#include "TolvaneCore/accounts/AtomicFile.hpp"
#include "TolvaneCore/base/Error.hpp"
#include "TolvaneCore/usage/Indexer.hpp"
#include "TolvaneCore/base/Text.hpp"
#include "TolvaneCore/usage/UsageStore.hpp"

namespace tolvane::cli::DemoSeed {

namespace fs = std::filesystem;

void write(std::string_view text, const std::string& path, mode_t mode) {
    const auto slash = path.rfind('/');
    // A path without a slash, or whose only slash is the leading one ("/x"), has no folder to
    // create.
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw Error("无法创建文件夹 " + folder + "：" + ec.message());
    }
    AtomicFile::write(text, path, mode);
}

namespace {

/// The path with every symbolic link of its existing part resolved; the path itself when even that
/// fails.
std::string resolved(const std::string& path) {
    std::error_code ec;
    fs::path result = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // On failure the path is only normalized lexically, as given, so it can still be compared.
    if (ec) return fs::path(path).lexically_normal().string();
    // Trailing slashes are then dropped so "/a/.claude/" and "/a/.claude" compare equal; a lone
    // "/" is kept.
    std::string text = result.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

void refuseRealFolders(const std::string& root, const Locations& real) {
    if (root.empty()) throw Error("演示数据的目录不能为空");
    const Locations sandbox = Locations::sandbox(root);
    const std::string realFolders[] = {resolved(real.claudeDir), resolved(real.codexHome),
                                       resolved(real.geminiHome)};
    // Each of the three sandbox folders is compared with each of the three real ones, and one
    // match refuses the whole root.
    for (const std::string& folder : {sandbox.claudeDir, sandbox.codexHome, sandbox.geminiHome}) {
        const std::string mine = resolved(folder);
        for (const auto& theirs : realFolders) {
            if (mine == theirs) {
                throw Error(
                    "不能把演示数据写进 " + root + "：其中的 " + folder +
                    " 就是本机工具真实使用的文件夹，演示账号会覆盖你自己的登录。请换一个新的空目录。");
            }
        }
    }
}

void writeFiles(const std::string& root, double now, const TimeZone& zone) {
    // Keeps every date computed from it far inside the ranges of the integers that hold it.
    if (!std::isfinite(now) || std::fabs(now) > 1e13) throw Error("演示数据的起始时间无效");
    const detail::Context context{root, Locations::sandbox(root), now, zone};
    detail::writeAccounts(context);
    detail::writeLogs(context);
}

Summary run(const std::string& root, double now, const TimeZone& zone) {
    return run(root, now, zone, Locations::system());
}

Summary run(const std::string& root, double now, const TimeZone& zone, const Locations& real) {
    refuseRealFolders(root, real);
    writeFiles(root, now, zone);

    const Locations locations = Locations::sandbox(root);
    UsageStore store(locations.databasePath());
    // Runs after writeFiles so the indexer finds the logs just written; the store's database file
    // also lives under the sandbox root.
    Indexer(store, locations).run();

    QuotaSnapshot quota;
    quota.agent = Agent::claude;
    quota.account = std::string(detail::primaryEmail);
    quota.plan = "max 20x";
    quota.observedAt = now - 600;
    quota.windows = {{"5 小时", 37, 300, now + 7200}, {"每周", 58, 10080, now + 345600}};
    store.saveQuota(quota);

    // The counts are read back from the store, so they reflect what the indexer accepted rather
    // than what was written.
    const StoreStats stats = store.stats();
    return {root, stats.files, stats.events, stats.sessions};
}

std::vector<std::string> summaryLines(const Summary& s) {
    return {"演示数据已生成：" + s.root,
            "  " + Text::digits(s.files) + " 个日志文件 · " + Text::digits(s.events) + " 条事件 · " +
                Text::digits(s.sessions) + " 个会话 · " + Text::digits(detail::profileCount) + " 个账号档案"};
}

}  // namespace tolvane::cli::DemoSeed

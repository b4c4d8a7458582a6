/*
 * Builds the text printed by help and by unrecognised commands: the brand name and version
 * followed by a fixed block of usage lines.
 */
#include "TolvaneCLI/HelpText.hpp"

#include "TolvaneCore/base/Brand.hpp"
#include "TolvaneCore/records/UsageRecords.hpp"

namespace tolvane::cli {

std::string helpText() {
    // The block starts with " — " so that it reads on directly after the version. Being static,
    // the pointer is set up only once.
    static const char* const usage =
        " — AI 编程工具用量与账号管家"
        "\n  tolvane-cli scan [--reset]            增量扫描本机会话日志"
        "\n  tolvane-cli stats [--days N] [--by day|agent|model|project|hour|account] [--agent X] [--json]"
        "\n  tolvane-cli sessions [--days N] [--top N]"
        "\n  tolvane-cli accounts                  当前登录的账号"
        "\n  tolvane-cli quota                     额度窗口（来自 Codex 会话日志）"
        "\n  tolvane-cli alerts [--preset relaxed|standard|strict]   按规则判定一次当前的预警"
        "\n  tolvane-cli demo-seed --root DIR   在沙盒目录里生成一套虚构的演示数据（截图/演示用）"
        "\n通用选项：--db PATH 指定索引库；--root DIR 把所有数据目录指到一个沙盒目录（测试用）";
    return std::string(Brand::name) + " " + std::string(Brand::version) + usage;
}

}  // namespace tolvane::cli

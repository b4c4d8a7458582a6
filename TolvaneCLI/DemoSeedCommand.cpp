/*
 * Generates the demo data set under the given root at the current time in the local time zone,
 * then prints its summary lines.
 */
#include "TolvaneCLI/Commands.hpp"
#include "TolvaneCLI/demo/DemoSeed.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace tolvane::cli {

void runDemoSeed(const CliContext& ctx, const std::string& root) {
    const auto summary = DemoSeed::run(root, ctx.now(), TimeZone::current());
    for (const auto& line : DemoSeed::summaryLines(summary)) ctx.print(line);
}

}  // namespace tolvane::cli

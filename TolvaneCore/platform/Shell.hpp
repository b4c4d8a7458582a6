#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {

/// Runs other programs: one executable by path, a fixed argument list (no shell), optional bytes on
/// standard input, both output streams collected, and a time limit.
namespace Shell {

struct Output {
    /// The exit status, or the signal number when the child was ended by a signal.
    int32_t status = 0;
    std::string stdoutData;
    std::string stderrData;
    /// True when `status` is a signal number (an exit status and a signal can share a number).
    bool signaled = false;
};

/// Starts `path` (no PATH search) with `arguments`, writes `stdinData` (if any) to its standard input
/// and then closes it, and waits for the child to end. `environment`, when given, is the child's whole
/// environment; otherwise the child inherits this process's environment.
///
/// The child runs in a process group of its own. When it is still running after `timeout` seconds the
/// group gets SIGTERM, and SIGKILL after a short grace. Once the child has ended, output that other
/// members of its group still hold open is drained for about a second at most.
///
/// Returns none when the program cannot be started; never throws.
std::optional<Output> run(const std::string& path, const std::vector<std::string>& arguments,
                          const std::optional<std::string>& stdinData,
                          const std::optional<std::map<std::string, std::string>>& environment, double timeout);

}  // namespace Shell
}  // namespace tolvane

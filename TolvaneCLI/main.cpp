/*
 * Runs the command line by passing runCli four things: the arguments after the program name, the
 * process environment, a console on standard output and error with a flag for whether stderr is a
 * terminal, and a clock.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include "TolvaneCLI/Cli.hpp"
#include "TolvaneCore/base/FastTime.hpp"

namespace {
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        // An error, EINTR included, or a zero-byte write drops the rest of the text.
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tolvane::cli::Console console{
        [](std::string_view text) { writeAll(STDOUT_FILENO, text); },
        [](std::string_view text) { writeAll(STDERR_FILENO, text); },
        ::isatty(STDERR_FILENO) == 1,
    };
    return tolvane::cli::runCli(args, tolvane::processEnvironment(), console,
                                [] { return tolvane::FastTime::now(); });
}

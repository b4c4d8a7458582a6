#pragma once
// The sample logs in tests/fixtures/logs, written the way the tools write them.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tolvane::testing_files {

/// The bytes of tests/fixtures/logs/<name>.
inline std::string logFixture(const std::string& name) {
    const std::string path = std::string(TOLVANE_FIXTURES_DIR) + "/logs/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace tolvane::testing_files

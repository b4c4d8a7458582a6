// A stand-in for the keychain's `security` program, for tests. Items are files in
// $FAKE_SECURITY_DIR/items; every run appends its argument list to $FAKE_SECURITY_DIR/argv.log and the
// lines it reads in interactive mode to $FAKE_SECURITY_DIR/stdin.log.
//   find-generic-password -s S -a A -w     prints the value; exit 44 when there is no item
//   delete-generic-password -s S -a A      exit 44 when there is no item
//   -i                                     reads "add-generic-password -U -s "S" -a "A" -w "V"" lines
// Switches: FAKE_SECURITY_FAIL=find|add|delete (exit 1 with a message on stderr);
//           FAKE_SECURITY_MANGLE=once|always (store an altered value, on the first add only or on all).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FakeSecurityItems.hpp"

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct Store {
    fs::path dir;
    fs::path item(const std::string& service, const std::string& account) const {
        return fake_security::itemFile(dir, service, account);
    }
};

/// Options "-s S -a A" (and others with a value) of an argument list.
std::map<std::string, std::string> options(const std::vector<std::string>& args, size_t from) {
    std::map<std::string, std::string> out;
    for (size_t i = from; i < args.size(); ++i) {
        if (args[i] == "-U" || args[i] == "-w") {
            if (args[i] == "-w" && i + 1 < args.size() && args[i + 1][0] != '-') out["-w"] = args[++i];
            else out[args[i]] = "";
        } else if (i + 1 < args.size()) {
            out[args[i]] = args[i + 1];
            ++i;
        }
    }
    return out;
}

/// Splits one interactive line: words separated by blanks; a double-quoted word takes \\ and \" escapes.
bool tokenize(const std::string& line, std::vector<std::string>& words) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    word += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) return false;
        } else {
            while (i < line.size() && line[i] != ' ') word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

int fail(const std::string& what) {
    std::cerr << "security: " << what << " failed (fake)\n";
    return 1;
}

int add(const Store& store, const std::vector<std::string>& words) {
    if (env("FAKE_SECURITY_FAIL") == "add") return fail("add-generic-password");
    auto opts = options(words, 1);
    if (!opts.count("-s") || !opts.count("-a") || !opts.count("-w")) {
        std::cerr << "security: add-generic-password: missing option\n";
        return 2;
    }
    const fs::path item = store.item(opts["-s"], opts["-a"]);
    if (fs::exists(item) && !opts.count("-U")) {
        std::cerr << "security: The specified item already exists in the keychain.\n";
        return 45;
    }
    std::string value = opts["-w"];
    const std::string mangle = env("FAKE_SECURITY_MANGLE");
    const fs::path marker = store.dir / "mangled-once";
    if (mangle == "always" || (mangle == "once" && !fs::exists(marker))) {
        value += "-altered";
        std::ofstream(marker) << "1";
    }
    fs::create_directories(item.parent_path());
    std::ofstream(item, std::ios::binary | std::ios::trunc) << value;
    return 0;
}

int interactive(const Store& store) {
    std::ofstream log(store.dir / "stdin.log", std::ios::app | std::ios::binary);
    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        log << line << "\n";
        if (line.size() + 1 >= 2000) {
            std::cerr << "security: line too long\n";
            status = 1;
            continue;
        }
        std::vector<std::string> words;
        if (!tokenize(line, words) || words.empty()) {
            std::cerr << "security: cannot parse the line\n";
            status = 1;
            continue;
        }
        if (words[0] != "add-generic-password") {
            std::cerr << "security: unknown command " << words[0] << "\n";
            status = 1;
            continue;
        }
        if (const int s = add(store, words); s != 0) status = s;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = env("FAKE_SECURITY_DIR");
    if (dir.empty()) {
        std::cerr << "fake security: FAKE_SECURITY_DIR is not set\n";
        return 2;
    }
    const Store store{dir};
    const std::vector<std::string> args(argv + 1, argv + argc);
    {
        std::ofstream log(store.dir / "argv.log", std::ios::app | std::ios::binary);
        for (size_t i = 0; i < args.size(); ++i) log << (i ? " " : "") << args[i];
        log << "\n";
    }
    if (args.empty()) return 2;
    const std::string fault = env("FAKE_SECURITY_FAIL");

    if (args[0] == "-i") return interactive(store);
    auto opts = options(args, 1);
    const fs::path item = store.item(opts["-s"], opts["-a"]);
    if (args[0] == "find-generic-password") {
        if (fault == "find") return fail("find-generic-password");
        std::ifstream in(item, std::ios::binary);
        if (!in) {
            std::cerr << "security: SecKeychainSearchCopyNext: The specified item could not be found in the "
                         "keychain.\n";
            return 44;
        }
        std::stringstream value;
        value << in.rdbuf();
        std::cout << value.str() << "\n";
        return 0;
    }
    if (args[0] == "delete-generic-password") {
        if (fault == "delete") return fail("delete-generic-password");
        if (!fs::remove(item)) {
            std::cerr << "security: SecKeychainSearchCopyNext: The specified item could not be found in the "
                         "keychain.\n";
            return 44;
        }
        std::cout << "password has been deleted.\n";
        return 0;
    }
    std::cerr << "security: unknown command " << args[0] << "\n";
    return 2;
}

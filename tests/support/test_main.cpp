// Shared main of every test executable.
//
// Before any test runs it gives the process a private folder tree (so no
// test reads or writes the user's real settings, data or caches) and imports
// the environment that the private-service fixtures wrote (D-Bus address,
// CUPS server, ...).

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orv::test {
namespace {

std::string g_root;
int g_caseCounter = 0;

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

// Reads KEY=VALUE lines of one fixture's environment file into the process.
void importServiceEnv(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        return; // the fixture skipped itself (not root, service missing)
    }
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) {
            continue;
        }
        setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
    }
}

void setUpPrivateRoot() {
    std::string base = envOr("ORVANE_TEST_TMP", "/tmp");
    std::string tmpl = base + "/orvane-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_root = tmpl;
    const struct {
        const char* var;
        const char* sub;
    } dirs[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
                {"XDG_CACHE_HOME", "cache"},   {"XDG_RUNTIME_DIR", "runtime"},
                {"TMPDIR", "tmp"},             {"HOME", "home"}};
    for (const auto& d : dirs) {
        fs::path p = fs::path(g_root) / d.sub;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all);
        setenv(d.var, p.c_str(), 1);
    }
}

} // namespace

const std::string& privateRoot() { return g_root; }

std::string makeTempDir(const std::string& hint) {
    fs::path p = fs::path(g_root) / "cases" / (hint + "-" + std::to_string(++g_caseCounter));
    fs::create_directories(p);
    return p.string();
}

std::string loopbackAddress(int host) {
    int net = std::atoi(envOr("ORVANE_TEST_NET", "200").c_str());
    std::ostringstream s;
    s << "127.0." << net << "." << host;
    return s.str();
}

std::string sourceDir() { return envOr("ORVANE_SOURCE_DIR", "."); }

bool runningAsRoot() { return geteuid() == 0; }

} // namespace orv::test

int main(int argc, char** argv) {
    orv::test::setUpPrivateRoot();
    std::string services = orv::test::envOr("ORVANE_SERVICES_ENV", "");
    std::stringstream list(services);
    for (std::string path; std::getline(list, path, ':');) {
        if (!path.empty()) {
            orv::test::importServiceEnv(path);
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!std::getenv("ORVANE_KEEP_TEST_DIRS")) {
        std::error_code ec;
        fs::remove_all(orv::test::g_root, ec);
    }
    return rc;
}

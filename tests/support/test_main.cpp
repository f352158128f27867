// Shared main of every test executable.
//
// Before any test runs it gives the process a private folder tree (so no
// test reads or writes the user's real settings, data or caches) and imports
// the environment that the private-service fixtures wrote (D-Bus address,
// CUPS server, ...).

#include "leakcheck/lc_leak_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace orv::test {
namespace {

std::string g_root;
int g_caseCounter = 0;
// Fixture name -> empty when its environment was imported, else why not.
std::map<std::string, std::string> g_services;

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

// Reads KEY=VALUE lines of one fixture's environment file into the process;
// without one, records why the fixture did not run (its .skip file).
void importServiceEnv(const std::string& path) {
    std::string fixture = fs::path(path).stem().string();
    std::ifstream in(path);
    if (!in) {
        std::string why = "private service '" + fixture + "' did not start";
        std::ifstream skip(fs::path(path).replace_extension(".skip"));
        std::string reason;
        if (std::getline(skip, reason) && !reason.empty()) {
            why += ": " + reason;
        }
        g_services[fixture] = why;
        return;
    }
    g_services[fixture] = "";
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
    } dirs[] = {
        {"XDG_CONFIG_HOME", "config"},  {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"},         {"HOME", "home"}};
    for (const auto& d : dirs) {
        fs::path p = fs::path(g_root) / d.sub;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all);
        setenv(d.var, p.c_str(), 1);
    }
}

} // namespace

const std::string& privateRoot() {
    return g_root;
}

std::string makeTempDir(const std::string& hint) {
    fs::path p = fs::path(g_root) / "cases" / (hint + "-" + std::to_string(++g_caseCounter));
    fs::create_directories(p);
    return p.string();
}

std::string loopbackAddress(int host) {
    int site = std::atoi(envOr("ORVANE_TEST_SITE", "0").c_str());
    int net = std::atoi(envOr("ORVANE_TEST_NET", "200").c_str());
    std::ostringstream s;
    s << "127." << site << "." << net << "." << host;
    return s.str();
}

std::string sourceDir() {
    return envOr("ORVANE_SOURCE_DIR", ".");
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool runningAsRoot() {
    return geteuid() == 0;
}

std::string serviceSkipReason(const std::string& fixture) {
    auto it = g_services.find(fixture);
    if (it == g_services.end()) {
        return "the test does not list the fixture '" + fixture + "' (orvane_add_test FIXTURES)";
    }
    return it->second;
}

bool insideServiceNetns() {
    const char* ns = std::getenv("ORVANE_NETNS");
    if (!ns || !*ns) {
        return false;
    }
    struct stat mine {
    }, theirs{};
    std::string path = std::string("/run/netns/") + ns;
    return stat("/proc/self/ns/net", &mine) == 0 && stat(path.c_str(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

namespace {

// Starts argv with stdout and stderr on `outFd` (or /dev/null when -1).
pid_t spawn(const std::vector<std::string>& argv, int outFd) {
    if (argv.empty()) {
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, outFd, 1);
        posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

} // namespace

int runProgram(const std::vector<std::string>& argv, std::string* output) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    pid_t pid = spawn(argv, fds[1]);
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            out.append(buf, size_t(n));
        }
    }
    close(fds[0]);
    if (output) {
        *output = out;
    }
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t startProgram(const std::vector<std::string>& argv) {
    return spawn(argv, -1);
}

void stopProgram(pid_t pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool catchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            return (caught >> (signal - 1)) & 1;
        }
    }
    return false;
}

bool ensureCupsBackend(const std::string& scheme) {
    const char* serverBin = std::getenv("ORVANE_CUPS_SERVERBIN");
    if (!serverBin || !*serverBin || scheme.empty() || scheme.find('/') != std::string::npos) {
        return false;
    }
    const std::string path = std::string(serverBin) + "/backend/" + scheme;
    // Exclusive creation: tests running at once never write the same file twice.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0) {
        return errno == EEXIST;
    }
    const std::string script = "#!/bin/sh\nexit 0\n";
    const bool ok = write(fd, script.data(), script.size()) == ssize_t(script.size());
    return close(fd) == 0 && ok;
}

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
    // Leaks are looked for once every test's objects are gone and the ones
    // kept for the whole run (the application object, Qt's bus thread) still
    // stand: at exit static destructors take Qt's bus connection down while
    // other test programs on the same bus may still be sending to it, and
    // what that teardown drops halfway is no leak of ours.
    orv::leakcheck::checkLeaksBeforeExit();
    return rc;
}

// Helpers every test executable shares: its private folders and its own
// loopback addresses.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orv::test {

// Root of this test executable's private folder tree; XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR all point inside it.
const std::string& privateRoot();

// A fresh, empty folder under the private root (for one test case).
std::string makeTempDir(const std::string& hint = "case");

// Loopback address number `host` (1..254) of this executable's own network
// 127.S.N.x; the build hands out N per executable and S per build tree, so
// parallel tests, also of other build trees, do not share one.
std::string loopbackAddress(int host);

// The source tree, for test data files.
std::string sourceDir();

// The whole file at `path` as text; empty when it cannot be read.
std::string readText(const std::string& path);

// True when running as root (needed for network namespaces and cupsd).
bool runningAsRoot();

// Empty when the private-service fixture `fixture` ("dbus", "cupsd",
// "avahi") runs and its environment was imported; otherwise why not (the
// reason its setup recorded, e.g. "needs root"). Use ORV_REQUIRE_SERVICE.
std::string serviceSkipReason(const std::string& fixture);

// True when this process runs inside the avahi fixture's network namespace
// (tests added with orvane_add_test(... NETNS)).
bool insideServiceNetns();

// Runs `argv` (no shell) to its end; its stdout and stderr go to *output.
// Returns the exit status, or -1 when it could not be started or was killed.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// Starts `argv` (no shell) in the background with its output discarded;
// -1 when it could not be started. End it with stopProgram.
pid_t startProgram(const std::vector<std::string>& argv);

// Ends a program started by startProgram (SIGTERM) and reaps it.
void stopProgram(pid_t pid);

// True when process `pid` has a handler of its own for `signal` installed
// (its /proc status), so a signal sent now takes the program's own path.
bool catchesSignal(pid_t pid, int signal);

// Makes sure the private scheduler (the "cupsd" fixture) has a backend for
// the device URI scheme `scheme`: it accepts a queue's URI only then. A
// missing one is added as a backend that prints nothing. False when the
// fixture's ServerBin folder is unknown or the backend cannot be written.
bool ensureCupsBackend(const std::string& scheme);

} // namespace orv::test

// Skips the current test, with the fixture's reason, unless the named
// private-service fixture runs.
#define ORV_REQUIRE_SERVICE(fixture)                                                               \
    do {                                                                                           \
        std::string orvSkipWhy_ = ::orv::test::serviceSkipReason(fixture);                         \
        if (!orvSkipWhy_.empty()) {                                                                \
            GTEST_SKIP() << orvSkipWhy_;                                                           \
        }                                                                                          \
    } while (0)

// Ends the test for want of something scripts/install-deps provides: as root
// (CI runs so, with every one of those packages) that is a failure, since a
// skip would hide it; elsewhere a skip with the reason.
#define ORV_MISSING_PREREQUISITE(why)                                                              \
    do {                                                                                           \
        if (::orv::test::runningAsRoot()) {                                                        \
            FAIL() << why;                                                                         \
        }                                                                                          \
        GTEST_SKIP() << why;                                                                       \
    } while (0)

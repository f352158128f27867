// Helpers every test executable shares: its private folders and its own
// loopback addresses.
#pragma once

#include <string>

namespace orv::test {

// Root of this test executable's private folder tree; XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR all point inside it.
const std::string& privateRoot();

// A fresh, empty folder under the private root (for one test case).
std::string makeTempDir(const std::string& hint = "case");

// Loopback address number `host` (1..254) of this executable's own network
// 127.0.N.x; N is handed out by the build so parallel tests never share one.
std::string loopbackAddress(int host);

// The source tree, for test data files.
std::string sourceDir();

// True when running as root (needed for network namespaces and cupsd).
bool runningAsRoot();

} // namespace orv::test

// Whether a printer's IP address answers at all: the system's ping program,
// run as a child process with an argument list (never through a shell),
// after the address text has been checked to be an IP literal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace pontrel {

// Where the ping program is and how long one wait lasts. Tests point the
// program at a stub script and shorten the wait.
struct ReachabilitySettings {
    std::string pingPath = "/usr/bin/ping";
    std::chrono::milliseconds waitStep{1000};
};

// The settings every check uses (process-wide).
ReachabilitySettings& reachabilitySettings();

// True for a dotted-quad IPv4 literal (inet_pton rules).
bool isIPv4Literal(const char* text);
// True for an IPv6 literal with an optional "%zone" (letters, digits, '.',
// '-', '_'; at most 15 characters).
bool isIPv6Literal(const char* text);

// Runs `argv` (program path first) with its standard output in a pipe and
// LC_ALL=C; stops it at the first "from" in its output or after `timeOut`
// waits (at once when the time-out, taken as 16 bits, is 0 or less). True
// when the output holds "from".
bool executeTask(const std::vector<std::string>& argv, int32_t timeOut);

// Three echo requests to an IPv4 / IPv6 literal, stopping at the first reply.
// Any other text (an option, a host name, shell punctuation) is refused
// without running anything.
bool prnExistanceWithIPv4Address(const char* address, int32_t timeOut);
bool prnExistanceWithIPv6Address(const char* address, int32_t timeOut);

} // namespace pontrel

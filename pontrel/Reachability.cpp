/*
 * Finds out whether a printer answers at an IP address by running the configured ping program and
 * looking for "from" in its output. The two address functions let only numeric literals of their
 * family through, then hand a command line to executeTask. That function spawns the program with
 * its output on a pipe and reads until the marker, end of file or the deadline. It then ends the
 * child in every case; the exit status plays no part. Program path and wait step come from one
 * shared settings object, read anew at each call.
 */
#include "Reachability.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pontrel {
namespace {

constexpr size_t kMaxZoneLength = 15; // an interface name: IFNAMSIZ less its NUL
constexpr const char kReplyMarker[] = "from";

// Accepts 1 to 15 characters from letters, digits, dot, hyphen and underscore, as in "eth0".
bool zoneIsValid(std::string_view zone) {
    if (zone.empty() || zone.size() > kMaxZoneLength) {
        return false;
    }
    for (char c : zone) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The child's environment: ours, with LC_ALL=C so the output text is stable.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        // An inherited LC_ALL is dropped, so the list holds just one entry for it.
        if (std::strncmp(*e, "LC_ALL=", 7) != 0) {
            env.emplace_back(*e);
        }
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// The pointers refer into texts, which must stay alive and unchanged until the spawn is done. The
// closing null is the end mark posix_spawn expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) {
        out.push_back(t.data());
    }
    out.push_back(nullptr);
    return out;
}

// Ends the child and anything it started (its own process group), and reaps it.
void endChild(pid_t pid) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // Waiting again after a signal makes sure the child is reaped and leaves no zombie.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Reads what is available now; false at end of file or on an error.
bool drain(int fd, std::string* output) {
    char buffer[512];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output->append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // "Nothing more right now" keeps the pipe open for the caller; a read of 0 bytes means
        // every writer has closed it.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

ReachabilitySettings& reachabilitySettings() {
    static ReachabilitySettings settings;
    return settings;
}

bool isIPv4Literal(const char* text) {
    in_addr a{};
    return text && inet_pton(AF_INET, text, &a) == 1;
}

// inet_pton knows no zones, so "fe80::1%eth0" is cut at the percent sign: the zone is checked by
// zoneIsValid and only "fe80::1" is parsed. A percent sign with nothing after it is refused.
bool isIPv6Literal(const char* text) {
    if (!text) {
        return false;
    }
    std::string_view all(text);
    std::string address(all.substr(0, all.find('%')));
    if (address.size() != all.size() && !zoneIsValid(all.substr(address.size() + 1))) {
        return false;
    }
    in6_addr a{};
    return inet_pton(AF_INET6, address.c_str(), &a) == 1;
}

bool executeTask(const std::vector<std::string>& argv, int32_t timeOut) {
    if (argv.empty() || argv[0].empty()) {
        return false;
    }
    const int waits = int16_t(timeOut);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 does not inherit close-on-exec, so it survives in the child while
    // both original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so ending it also ends anything it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    std::vector<std::string> args = argv;
    std::vector<std::string> env = childEnvironment();
    auto argp = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must give up its write end, or the pipe would never report end of file.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    // drain reads until nothing is left, which on a blocking pipe would hang past the deadline.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    std::string output;
    bool open = true;
    // With a wait step of 100 ms, 30 waits would allow 3 seconds; a negative count allows none.
    const auto deadline =
        std::chrono::steady_clock::now() + reachabilitySettings().waitStep * std::max(waits, 0);
    while (open && output.find(kReplyMarker) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int ready = poll(&p, 1, int(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready > 0) {
            open = drain(fds[0], &output);
        }
    }
    // Also runs after a reply was seen, so the call need not wait for the remaining pings.
    endChild(pid);
    drain(fds[0], &output); // whatever it wrote before it ended
    close(fds[0]);
    return output.find(kReplyMarker) != std::string::npos;
}

bool prnExistanceWithIPv4Address(const char* address, int32_t timeOut) {
    if (!isIPv4Literal(address)) {
        return false;
    }
    return executeTask({reachabilitySettings().pingPath, "-4", "-n", "-c", "3", address}, timeOut);
}

bool prnExistanceWithIPv6Address(const char* address, int32_t timeOut) {
    if (!isIPv6Literal(address)) {
        return false;
    }
    return executeTask({reachabilitySettings().pingPath, "-6", "-n", "-c", "3", address}, timeOut);
}

} // namespace pontrel

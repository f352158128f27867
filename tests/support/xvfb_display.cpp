/*
 * Starts Xvfb as a child process with a pipe for its -displayfd option, then reads the number it
 * reports and makes the display name from it. The pid kept by start is what the destructor signals
 * and reaps.
 */
#include "xvfb_display.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orv::test {

XvfbDisplay::~XvfbDisplay() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool XvfbDisplay::start(std::string* why) {
    int ready[2];
    if (::pipe(ready) != 0) {
        *why = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The write end stays open in the server only: it writes the display
    // number there once it listens.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                          "1280x800x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    const int rc =
        posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    // The parent's write end goes too: if the server exits without a report, the read below then
    // meets end of file instead of waiting out the poll.
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (rc != 0) {
        // Keeps the destructor from signalling when no child was made.
        pid_ = -1;
        ::close(ready[0]);
        *why = std::string("Xvfb: ") + std::strerror(rc);
        return false;
    }
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c = 0;
    // "12\n" gives "12". A wait over 20 s, end of file or an error also ends the loop.
    while (::poll(&p, 1, 20000) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(ready[0]);
    if (number.empty()) {
        *why = "Xvfb reported no display";
        return false;
    }
    name_ = ":" + number;
    return true;
}

} // namespace orv::test

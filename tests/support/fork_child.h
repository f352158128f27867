// A forked child process driven over two pipes, for tests where real
// processes share a resource (the device table, the task store).
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dvktest {

// The threads of this process, from /proc/self/task; -1 when unreadable.
inline int threadCount() {
    DIR* d = opendir("/proc/self/task");
    if (!d) {
        return -1;
    }
    int n = 0;
    while (const dirent* e = readdir(d)) {
        n += e->d_name[0] != '.';
    }
    closedir(d);
    return n;
}

// A pipe-driven child: it runs `body` with a channel to wait on the parent.
// The child runs test code, not just an exec, so the fork happens only while
// this process has no other thread: a lock that another thread held at the
// fork (the allocator's, under the sanitizers) stays held in the child for
// ever. A fork with threads about is a failure of the test, not a hang.
struct Child {
    // How long the parent waits for one word of the child.
    static constexpr int kHearMs = 30000;

    pid_t pid = -1;
    int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
    template <class F>
    explicit Child(F&& body) {
        const int threads = threadCount();
        if (threads != 1) {
            ADD_FAILURE() << "fork with " << threads << " threads running";
            return;
        }
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(toParent), 0);
        pid = fork();
        if (pid == 0) {
            close(toChild[1]);
            close(toParent[0]);
            _exit(body(*this));
        }
        close(toChild[0]);
        close(toParent[1]);
    }
    // Child side.
    void tell(char c) { (void)!write(toParent[1], &c, 1); }
    char await() {
        char c = 0;
        return read(toChild[0], &c, 1) == 1 ? c : 0;
    }
    // Parent side.
    void send(char c) { (void)!write(toChild[1], &c, 1); }
    // The child's next word; 0 when it ended or said nothing within kHearMs
    // (then it is killed, so that wait() returns).
    char hear() {
        if (pid <= 0) {
            return 0;
        }
        pollfd p{toParent[0], POLLIN, 0};
        char c = 0;
        if (poll(&p, 1, kHearMs) == 1 && read(toParent[0], &c, 1) == 1) {
            return c;
        }
        ADD_FAILURE() << "child " << pid << " ended or said nothing within " << kHearMs << " ms";
        kill(pid, SIGKILL);
        return 0;
    }
    int wait() {
        if (pid <= 0) {
            return 255;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(toChild[1]);
        close(toParent[0]);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
};

} // namespace dvktest

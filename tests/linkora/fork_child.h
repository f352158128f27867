// A forked child process driven over two pipes, for tests where two real
// processes share the device table.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace dvktest {

// A pipe-driven child: it runs `body` with a channel to wait on the parent.
struct Child {
    pid_t pid = -1;
    int toChild[2] = {-1, -1}, toParent[2] = {-1, -1};
    template <class F>
    explicit Child(F&& body) {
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
    char hear() {
        char c = 0;
        return read(toParent[0], &c, 1) == 1 ? c : 0;
    }
    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        close(toChild[1]);
        close(toParent[0]);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }
};

} // namespace dvktest

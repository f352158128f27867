// Reachability checks against a stub ping program: what it is given, when it
// is stopped, and which output counts as a reply.

#include "Reachability.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace pontrel;
using Clock = std::chrono::steady_clock;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Reachability : public ::testing::Test {
protected:
    // A stub ping that records its arguments and LC_ALL, then runs `body`.
    void stub(const std::string& body) {
        dir_ = orv::test::makeTempDir("ping");
        path_ = dir_ + "/ping";
        std::ofstream(path_) << "#!/bin/sh\necho \"$* LC_ALL=$LC_ALL\" >> '" << dir_ << "/calls'\n"
                             << body << "\n";
        ASSERT_EQ(chmod(path_.c_str(), 0755), 0);
        reachabilitySettings().pingPath = path_;
        reachabilitySettings().waitStep = std::chrono::milliseconds(50);
    }
    std::string calls() const { return readAll(dir_ + "/calls"); }
    void TearDown() override { reachabilitySettings() = ReachabilitySettings{}; }

    std::string dir_, path_;
};

} // namespace

TEST_F(Reachability, ReplyLinesAndArguments) {
    struct Case {
        const char* output;
        bool reachable;
    } cases[] = {
        {"PING 127.0.0.5 (127.0.0.5) 56(84) bytes of data.\n64 bytes from 127.0.0.5: icmp_seq=1",
         true},
        {"PING 10.0.0.9 (10.0.0.9) 56(84) bytes of data.\n"
         "From 10.0.0.1 icmp_seq=1 Destination Host Unreachable",
         false},
        {"", false},
    };
    for (const auto& c : cases) {
        stub(std::string("printf '%s\\n' '") + c.output + "'");
        EXPECT_EQ(prnExistanceWithIPv4Address("127.0.0.5", 20), c.reachable) << c.output;
        EXPECT_EQ(calls(), "-4 -n -c 3 127.0.0.5 LC_ALL=C\n");
    }
    stub("echo '64 bytes from ::1: icmp_seq=1'");
    EXPECT_TRUE(prnExistanceWithIPv6Address("fe80::1%lo", 20));
    EXPECT_EQ(calls(), "-6 -n -c 3 fe80::1%lo LC_ALL=C\n");
}

TEST_F(Reachability, AnythingButAnIPLiteralNeverRunsTheProgram) {
    stub("echo '64 bytes from x'");
    for (const char* bad : {"-c1", "-f", "127.0.0.1; touch x", "$(id)", "printer.local", "1.2.3",
                            "127.0.0.1 ", "", "::1"}) {
        EXPECT_FALSE(prnExistanceWithIPv4Address(bad, 5)) << bad;
    }
    for (const char* bad : {"-6", "127.0.0.1", "fe80::1%", "fe80::1%lo;x", "fe80::1%lo eth0",
                            "fe80::1%abcdefghijklmnop", "::1 ", "[::1]"}) {
        EXPECT_FALSE(prnExistanceWithIPv6Address(bad, 5)) << bad;
    }
    EXPECT_FALSE(prnExistanceWithIPv4Address(nullptr, 5));
    EXPECT_FALSE(prnExistanceWithIPv6Address(nullptr, 5));
    EXPECT_EQ(calls(), "");
}

TEST_F(Reachability, StopsAtTheFirstReplyOrAfterTheTimeOut) {
    // A reply, then a program that would run on: the answer comes at once.
    stub("echo '64 bytes from 127.0.0.5: icmp_seq=1'\nsleep 30");
    auto begin = Clock::now();
    EXPECT_TRUE(prnExistanceWithIPv4Address("127.0.0.5", 1000));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));

    // Silent: ended after the time-out's waits (4 x 50 ms), even with a child
    // of its own holding the output open.
    stub("sleep 30 &\nsleep 30");
    begin = Clock::now();
    EXPECT_FALSE(prnExistanceWithIPv4Address("127.0.0.5", 4));
    auto took = Clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::seconds(5));

    // A time-out of 0 or less (as 16 bits) ends it at once.
    stub("sleep 1\necho '64 bytes from 127.0.0.5'");
    for (int32_t t : {0, -3, 65536}) {
        begin = Clock::now();
        EXPECT_FALSE(prnExistanceWithIPv4Address("127.0.0.5", t)) << t;
        EXPECT_LT(Clock::now() - begin, std::chrono::milliseconds(900)) << t;
    }
}

TEST_F(Reachability, MissingProgramIsUnreachable) {
    reachabilitySettings().pingPath = orv::test::makeTempDir("none") + "/ping";
    EXPECT_FALSE(prnExistanceWithIPv4Address("127.0.0.5", 2));
    EXPECT_FALSE(executeTask({}, 2));
}

// The trace log: silent as shipped, its line format, and its log file.
#include "test_support.h"
#include "tracelog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty string here, not an error, so a missing log shows up
// as a failed comparison.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test starts from the shipped state: stdout only, threshold 0x50.
class Trace : public ::testing::Test {
protected:
    // TMPDIR and the process name come first because together they give the log path that
    // trace_remove() then clears. The level byte holds the threshold in its high digit and the
    // outputs in its low digit, 1 for stdout and 2 for the file, so 0x51 is threshold 0x50 on
    // stdout. The severity is set as well because a suppressed message leaves its severity behind
    // for the next test.
    void SetUp() override {
        dir_ = orv::test::makeTempDir("trace");
        setenv("TMPDIR", dir_.c_str(), 1);
        trace_proc_name("wizard");
        trace_remove();
        trace_level(0x51);
        trace_set_olevel(0x50);
    }
    // Must follow the name given to trace_proc_name() in SetUp; a test that changes the name
    // cannot use this path.
    std::string logPath() const { return dir_ + "/wizard_tracelog.txt"; }
    std::string dir_;
};

// The loop ends on TRACE_FATAL, which is therefore the severity still pending when the level
// becomes 0x41. It lies below 0x50 but passes 0x40, hence the Fatal prefix on a message that set
// no severity itself.
TEST_F(Trace, ShippedStateWritesNothingAndKeepsSeverity) {
    for (int32_t severity : {TRACE_DEBUG, TRACE_INFO, TRACE_WARN, TRACE_ERROR, TRACE_FATAL}) {
        trace_set_olevel(severity);
        trace_pos("x.cpp", 1, 0);
        testing::internal::CaptureStdout();
        trace_msg("hello %d", 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // The severity was not reset by the suppressed message: with the
    // threshold lowered the same severity is written with its prefix.
    trace_level(0x41);
    testing::internal::CaptureStdout();
    trace_msg("kept");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Fatal:kept]"), std::string::npos);
}

TEST_F(Trace, WritesStdoutAndFileThenResetsSeverity) {
    // 0x13 is threshold 0x10 with both outputs, 1 + 2, and the returned 3 is that low digit.
    EXPECT_EQ(trace_level(0x13), 3u);
    trace_set_olevel(TRACE_INFO);
    trace_pos("src/a.cpp", 42, 0);
    testing::internal::CaptureStdout();
    trace_msg("value %d", 7);
    std::string out = testing::internal::GetCapturedStdout();
    // regex_match must cover the whole capture, so stray output before or after the record fails
    // too.
    std::regex line(
        R"(\[\d{6}\.\d{6} p\d{5,} t:0x[0-9a-f]+ wizard\]\[Info:value 7\]\[src/a\.cpp 42\]\n\n)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
    // Stdout carries one newline more than the file: the record ends in one newline, and stdout
    // adds the second.
    EXPECT_EQ(readAll(logPath()), out.substr(0, out.size() - 1));

    struct stat st {};
    ASSERT_EQ(stat(logPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // No new severity: the next message has 0x50, passes and has no prefix.
    testing::internal::CaptureStdout();
    trace_msg("plain");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("][plain]["), std::string::npos);
    EXPECT_EQ(trace_remove(), 0);
    // The second removal finds no file left, which also proves that the first one deleted it.
    EXPECT_EQ(trace_remove(), -1);
}

TEST_F(Trace, ErrnoTypeAndUnknownSeverity) {
    trace_level(0x01);
    struct {
        int err;
        int32_t type;
        int32_t severity;
        const char* expect;
    } cases[] = {
        {0, TRACE_TYPE_ERRNO, TRACE_ERROR, "][Error:m][noerr][f.c 3]\n"},
        {ENOENT, TRACE_TYPE_ERRNO, TRACE_ERROR, "][Error:m][No such file or directory][f.c 3]\n"},
        {0, TRACE_TYPE_PLAIN, 0x15, "][m][f.c 3]\n"},
    };
    // Expected texts start at the bracket closing the header, so the changing time, process and
    // thread fields stay out of the comparison.
    for (const auto& c : cases) {
        trace_set_olevel(c.severity);
        trace_pos("f.c", 3, c.type);
        errno = c.err;
        testing::internal::CaptureStdout();
        trace_msg("m");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
    // Any other type gives an empty line (only the newline of stdout).
    trace_set_olevel(TRACE_ERROR);
    trace_pos("f.c", 3, 5);
    testing::internal::CaptureStdout();
    trace_msg("m");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
}

TEST_F(Trace, NameIsCutAndSlashRefused) {
    trace_level(0x01);
    std::string longName(100, 'n');
    trace_proc_name(longName.c_str());
    trace_set_olevel(TRACE_INFO);
    trace_pos("f.c", 1, 0);
    testing::internal::CaptureStdout();
    trace_msg("x");
    std::string out = testing::internal::GetCapturedStdout();
    // The space before and the bracket after pin the name to exactly 63 characters of the 100
    // given.
    EXPECT_NE(out.find(" " + std::string(63, 'n') + "]"), std::string::npos);
    EXPECT_EQ(out.find(std::string(64, 'n')), std::string::npos);

    // A name with "/" would put the log outside its folder: refused.
    trace_proc_name("../evil");
    trace_set_olevel(TRACE_INFO);
    testing::internal::CaptureStdout();
    trace_msg("y");
    // The refused name leaves the previous one in force, so the header still shows the 63 letters.
    EXPECT_NE(testing::internal::GetCapturedStdout().find(std::string(63, 'n')), std::string::npos);
}

TEST_F(Trace, LogFileRefusesSymbolicLink) {
    std::string target = dir_ + "/victim";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(symlink(target.c_str(), logPath().c_str()), 0);
    trace_level(0x02);
    TRACE_LINE(TRACE_ERROR, "%s", "through the link?");
    // Unchanged content means the target was neither appended to nor truncated through the link.
    EXPECT_EQ(readAll(target), "keep");
}

} // namespace

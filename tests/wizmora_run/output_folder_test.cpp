// The write test of the folder the measured data goes to.
#include "run_output_folder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;
using orv::wizmora::canWriteInFolderOf;

namespace {

// Counts direct entries only: the iterator skips . and .. and does not descend, so an empty folder
// gives 0 and a probe file left behind shows as one more.
size_t entries(const std::string& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(OutputFolder, WriteTestLeavesTheFolderAsItWas) {
    const std::string dir = orv::test::makeTempDir("results");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the first write test runs.
    std::ofstream(dir + "/QVCAData.txt") << "the user's own data";
    const std::string readOnly = orv::test::makeTempDir("readonly");
    ASSERT_EQ(0, ::chmod(readOnly.c_str(), 0555));
    const struct {
        const char* name;
        std::string path;
        bool writable;
    } cases[] = {
        {"a folder of the user's", dir + "/result.txt", true},
        {"a file already there is never touched", dir + "/QVCAData.txt", true},
        {"a parent that is a regular file", dir + "/QVCAData.txt/sub/result.txt", false},
        {"a missing folder", dir + "/none/result.txt", false},
        // Root writes into a read-only folder all the same.
        {"a read-only folder", readOnly + "/result.txt", orv::test::runningAsRoot()},
        {"a relative path", "result.txt", false},
        {"no path", "", false},
    };
    // The working folder would take a relative path's probe.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.writable, canWriteInFolderOf(QString::fromStdString(c.path)));
        // Counting inside the loop ties a leftover file to the case that made it: one entry here
        // is QVCAData.txt, and the read-only folder stays empty.
        EXPECT_EQ(1u, entries(dir));
        EXPECT_EQ(0u, entries(readOnly));
    }
    // The working folder belongs to the whole process, so later tests would otherwise start in
    // this one.
    QDir::setCurrent(before);
    ::chmod(readOnly.c_str(), 0755);
    // The entry count stays 1 even if a probe truncates the file, so its text is compared too.
    std::ifstream kept(dir + "/QVCAData.txt");
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ("the user's own data", content);
}

} // namespace

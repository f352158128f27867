// Run work folders say whose they are: a program's start removes the folders
// of programs that were killed, never one of a program still running, and
// nothing outside the store's work folder.
#include "fork_child.h"
#include "test_support.h"
#include "ts_history_accessor.h"
#include "ts_work_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::taskstore;
namespace fs = std::filesystem;

namespace {

using orv::test::readText;

// A program's start as far as the store goes: its work folder is claimed.
std::string startProgram(const std::string& root) {
    HistoryAccessor accessor(root, 100);
    const auto workRoot = accessor.createWorkRootDirectory("/work");
    std::string work;
    EXPECT_TRUE(workRoot && accessor.WorkDirectory(*workRoot, &work));
    EXPECT_TRUE(accessor.createTmpWorkDirectory(work, true));
    return work;
}

std::set<std::string> workFolders(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(root + "/work")) {
        out.insert(e.path().filename().string());
    }
    return out;
}

// Field 22 of /proc/self/stat: this process's start time.
std::string ownStartTime() {
    const std::string stat = readText("/proc/self/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        fields >> field;
    }
    return field;
}

std::string ownerText(const std::string& pid, const std::string& start, const std::string& boot) {
    return "pid " + pid + "\nstart " + start + "\nboot " + boot + "\n";
}

} // namespace

// Real programs' folders: one killed and reaped, one killed and not yet
// reaped, one still running. Only the ended ones' folders go, with what is in
// them; a link inside to a folder outside the store is removed as a link.
TEST(WorkFolders, KilledProgramsFoldersGoAtTheNextStart) {
    const std::string tmp = orv::test::makeTempDir("killed");
    const std::string root = tmp + "/LmxQVCA";
    const std::string outside = tmp + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "not the store's";

    struct Program {
        const char* name;
        bool killed;
        bool reaped;
    };
    const Program programs[] = {
        {"killed", true, true},
        {"killed, not yet reaped", true, false},
        {"running", false, false},
    };
    std::vector<std::unique_ptr<dvktest::Child>> children;
    std::vector<std::string> folders;
    for (const Program& p : programs) {
        const std::set<std::string> before =
            fs::exists(root + "/work") ? workFolders(root) : std::set<std::string>();
        children.push_back(
            std::make_unique<dvktest::Child>([&root, &outside](dvktest::Child& self) {
                const std::string work = startProgram(root);
                fs::create_directories(work + "/jobs/sheet1");
                std::ofstream(work + "/jobs/sheet1/chart.prn") << "job";
                std::ofstream(work + "/resultchart.txt") << "result";
                fs::create_directory_symlink(outside, work + "/jobs/elsewhere");
                fs::create_symlink(outside + "/keep.txt", work + "/link.txt");
                self.tell('r');
                self.await();
                return 0;
            }));
        ASSERT_EQ('r', children.back()->hear()) << p.name;
        std::set<std::string> made = workFolders(root);
        for (const std::string& b : before) {
            made.erase(b);
        }
        ASSERT_EQ(1u, made.size()) << p.name;
        folders.push_back(*made.begin());
    }
    for (size_t i = 0; i < children.size(); ++i) {
        if (!programs[i].killed) {
            continue;
        }
        kill(children[i]->pid, SIGKILL);
        if (programs[i].reaped) {
            children[i]->wait();
        } else {
            // Until it has died, a killed process still runs: wait for
            // that, leaving it unreaped.
            siginfo_t info{};
            ASSERT_EQ(0, waitid(P_PID, id_t(children[i]->pid), &info, WEXITED | WNOWAIT));
        }
    }

    const std::string mine = fs::path(startProgram(root)).filename().string();

    const std::set<std::string> left = workFolders(root);
    for (size_t i = 0; i < folders.size(); ++i) {
        EXPECT_EQ(!programs[i].killed, left.count(folders[i]) == 1)
            << programs[i].name << ": " << folders[i];
    }
    EXPECT_EQ(1u, left.count(mine)) << "the starting program's own folder";
    EXPECT_EQ(2u, left.size()) << "the running program's folder and the starting one's";
    EXPECT_EQ("not the store's", readText(outside + "/keep.txt"))
        << "nothing is removed through a link";
    EXPECT_TRUE(fs::exists(root + "/work/" + folders[2] + "/jobs/sheet1/chart.prn"));

    for (size_t i = 0; i < children.size(); ++i) {
        if (!programs[i].killed) {
            children[i]->send('g');
        }
        if (!programs[i].reaped) {
            children[i]->wait();
        }
    }
}

// Folders whose owner file says different things, met by a program's start.
// Only an owner known to have ended lets its folder go.
TEST(WorkFolders, OwnerFileDecidesWhatAStartRemoves) {
    const std::string tmp = orv::test::makeTempDir("owners");
    const std::string root = tmp + "/LmxQVCA";
    const std::string work = root + "/work";
    fs::create_directories(work);
    std::string boot = readText("/proc/sys/kernel/random/boot_id");
    boot.pop_back(); // its newline
    ASSERT_EQ(36u, boot.size());
    std::string otherBoot = boot;
    otherBoot[0] = otherBoot[0] == '0' ? '1' : '0';
    const std::string pid = std::to_string(getpid());
    const std::string start = ownStartTime();
    const std::string laterStart = std::to_string(std::stoull(start) + 1);
    pid_t ended = fork();
    if (ended == 0) {
        _exit(0);
    }
    waitpid(ended, nullptr, 0);
    const std::string deadPid = std::to_string(ended);
    const std::string aliveOwner = ownerText(pid, start, boot);
    fs::create_directories(tmp + "/outside");
    std::ofstream(tmp + "/outside/" + kWorkFolderOwnerFile) << ownerText(deadPid, "1", boot);

    struct Case {
        const char* what;
        const char* name;  // the folder's name below the work folder
        std::string owner; // the owner file's text; empty for none
        bool removed;
    };
    const Case cases[] = {
        {"no owner file", "0000000A", "", false},
        {"an owner file of garbage", "0000000B", "garbage\n", false},
        {"an empty owner file", "0000000C", "\n", false},
        {"an owner cut short", "0000000D", aliveOwner.substr(0, 20), false},
        {"a negative process number", "0000000E", ownerText("-1", start, boot), false},
        {"an owner of an earlier boot", "0000000F", ownerText(pid, start, otherBoot), true},
        {"a live process number of another start", "00000010", ownerText(pid, laterStart, boot),
         true},
        {"a process that has ended", "00000011", ownerText(deadPid, start, boot), true},
        {"a running owner", "00000012", aliveOwner, false},
        {"a name no work folder has", "notawork", ownerText(deadPid, start, boot), false},
    };
    for (const Case& c : cases) {
        const std::string folder = work + "/" + c.name;
        fs::create_directories(folder + "/sub");
        std::ofstream(folder + "/sub/data.txt") << "data";
        if (!c.owner.empty()) {
            std::ofstream(folder + "/" + kWorkFolderOwnerFile) << c.owner;
        }
    }
    // An owner file that is a link to an ended owner's file is not read.
    fs::create_directories(work + "/00000013");
    fs::create_symlink(tmp + "/outside/" + kWorkFolderOwnerFile,
                       work + "/00000013/" + kWorkFolderOwnerFile);
    // A link named like a work folder leads out of the store: not followed.
    fs::create_directory_symlink(tmp + "/outside", work + "/00000014");

    startProgram(root);

    for (const Case& c : cases) {
        EXPECT_EQ(!c.removed, fs::exists(work + "/" + c.name)) << c.what;
    }
    EXPECT_TRUE(fs::exists(work + "/00000013/" + kWorkFolderOwnerFile))
        << "an owner file that is a link";
    EXPECT_TRUE(fs::is_symlink(work + "/00000014")) << "a link named like a work folder";
    EXPECT_TRUE(fs::exists(tmp + "/outside/" + std::string(kWorkFolderOwnerFile)))
        << "what a link leads to";
}

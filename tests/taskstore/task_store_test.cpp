// Task lists, the store indexes and work folders on a store in a private folder.
#include "test_support.h"
#include "ts_history_manager.h"
#include "ts_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::taskstore;
namespace fs = std::filesystem;

namespace {

// One test's store: its root folder, the manager working on it and the work folder that runs are
// added from. The member order matters, because CorruptedListFileIsReportedAndSetAside fills the
// struct by position.
struct Store {
    std::string root;
    std::unique_ptr<c_history_manager> m;
    std::string work;
};

// The limit is the number of tasks a history list keeps. Nothing below the root exists yet except
// the work folder, so the code under test has to create the history and favourites folders itself.
Store makeStore(uint32_t limit = 100) {
    Store s;
    s.root = orv::test::makeTempDir("store") + "/LmxQVCA";
    s.m = std::make_unique<c_history_manager>(limit);
    s.m->setPaths(s.root, s.root + "/history", s.root + "/registerd",
                  s.root + "/history/History.xml", s.root + "/registerd/Registered.xml");
    s.work = s.root + "/work/0001ABCD";
    fs::create_directories(s.work);
    return s;
}

// Creates missing parent folders and replaces an existing file, so tests also use it to plant
// damaged or forged lists.
void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// A finished run in the work folder, as the wizard leaves it.
c_measure_task_operator runRecord(const Store& s, const std::string& printer, int64_t start,
                                  const std::string& name = "Task") {
    // The printer name selects the history list and the model name the favourites list. The result
    // file is given as a bare name, which adding the task turns into a full path. Nothing is
    // written to tasks.xml here.
    c_measure_task_operator r;
    r.setText(kFriendlyName, printer);
    r.setText(kModelName, "SC-P9500");
    r.setText(kTaskName, name);
    r.setDate(kTaskStartDate, start);
    r.setText(kInternalResult, "resultchart.txt");
    r.setTaskFilePath(s.work + "/tasks.xml");
    return r;
}

// Reads the list from disk rather than from the manager, in file order. A list that cannot be
// parsed gives no identifiers, the same as an empty one.
std::vector<std::string> listedIds(const std::string& listFile) {
    QDomDocument doc;
    std::vector<std::string> ids;
    if (xml::parseFile(listFile, &doc) != 0) {
        return ids;
    }
    QDomElement tl = doc.documentElement().firstChildElement("task_list");
    for (QDomElement e = tl.firstChildElement("measure_task"); !e.isNull();
         e = e.nextSiblingElement("measure_task")) {
        ids.push_back(e.firstChildElement("task_id").text().toStdString());
    }
    return ids;
}

} // namespace

TEST(TaskList, FirstRunCreatesTheListAndCopiesTheRunFiles) {
    Store s = makeStore();
    // The work folder holds one file of each kind that matters: a lower-case .tif and a .txt that
    // are copied, an upper-case .TIF that is not, and print jobs under Tmp that need the
    // copied-job flag.
    touch(s.work + "/chart1.tif");
    touch(s.work + "/chart2.TIF");
    touch(s.work + "/result.txt");
    touch(s.work + "/Tmp/printjob/job.prn");
    touch(s.work + "/Tmp/scanjob/s.prn");
    // A symbolic link must not be followed or copied, although its name ends in .txt like the
    // result file; the exact set of file names below would show it.
    fs::create_symlink("/etc/passwd", s.work + "/link.txt");

    // The first flag chooses history over favourites, the second asks for the print jobs to be
    // copied too.
    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "Printer-1", 100), true, false));
    const std::string listFile = s.root + "/history/Printer-1/Printer-1.xml";
    auto ids = listedIds(listFile);
    ASSERT_EQ(1u, ids.size());
    // An identifier is a date followed by four hexadecimal digits, here no higher than 03FF.
    EXPECT_TRUE(std::regex_match(ids[0], std::regex(R"(\d{4}_\d{2}_\d{2}_0[0-3][0-9A-F]{2})")));
    const fs::path folder = s.root + "/history/Printer-1/" + ids[0];
    std::set<std::string> files;
    for (auto& e : fs::directory_iterator(folder)) {
        files.insert(e.path().filename().string());
    }
    EXPECT_EQ((std::set<std::string>{ids[0] + ".xml", "chart1.tif", "result.txt"}), files);

    c_task_list* list = s.m->get_printer("Printer-1", true);
    const TaskVector* tasks = nullptr;
    ASSERT_EQ(0, list->get_tasks(&tasks));
    // The held record must point into its new folder, for the result file as well as for its own
    // XML, and no longer into the work folder.
    EXPECT_EQ((folder / "resultchart.txt").string(), (*tasks)[0]->text(kInternalResult));
    EXPECT_EQ((folder / (ids[0] + ".xml")).string(), (*tasks)[0]->taskFilePath());

    // With the copied-job flag the print jobs come along, folders flattened.
    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "Printer-1", 200), true, true));
    // History is listed newest first, so the run that started at 200 is at index 0, ahead of the
    // one from 100.
    ids = listedIds(listFile);
    ASSERT_EQ(2u, ids.size());
    EXPECT_TRUE(fs::exists(s.root + "/history/Printer-1/" + ids[0] + "/job.prn"));
    EXPECT_TRUE(fs::exists(s.root + "/history/Printer-1/" + ids[0] + "/s.prn"));
}

TEST(TaskList, FullHistoryDropsTheOldestFromTheListOnly) {
    Store s = makeStore(2);
    // The starts are out of order on purpose. With a limit of 2, adding 200 to {300, 100} must
    // drop 100, the oldest start, and not the entry added first or last.
    for (int64_t start : {100, 300, 200}) {
        ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "P", start), true, false));
    }
    c_task_list* list = s.m->get_printer("P", true);
    // Reloading replaces the list in memory with the file, so the checks see what was really
    // saved.
    ASSERT_EQ(0, list->load_xml());
    const TaskVector* tasks = nullptr;
    list->get_tasks(&tasks);
    ASSERT_EQ(2u, tasks->size());
    EXPECT_EQ(300, (*tasks)[0]->date(kTaskStartDate));
    EXPECT_EQ(200, (*tasks)[1]->date(kTaskStartDate));
    // An older run added to the full list is the one dropped.
    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "P", 50), true, false));
    EXPECT_EQ(2u, listedIds(list->listFilePath()).size());
    int folders = 0;
    for (auto& e : fs::directory_iterator(s.root + "/history/P")) {
        folders += e.is_directory();
    }
    EXPECT_EQ(4, folders); // trimmed tasks keep their folders
}

TEST(TaskList, FavouritesInNameOrder) {
    Store s = makeStore();
    for (const char* name : {"Beta", "alpha", "Alpha", "Alph"}) {
        ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "P", 1, name), false, false));
    }
    const TaskVector* tasks = nullptr;
    // Favourites are looked up by model name, not by the printer name "P" that these records also
    // carry. The order is by character code: capitals come before small letters, and "Alph" comes
    // before the longer "Alpha".
    ASSERT_EQ(0, s.m->get_tasks("SC-P9500", false, &tasks));
    std::vector<std::string> names;
    for (auto& t : *tasks) {
        names.push_back(t->text(kTaskName));
    }
    EXPECT_EQ((std::vector<std::string>{"Alph", "Alpha", "Beta", "alpha"}), names);
}

TEST(TaskList, NewIdentifiersAvoidFoldersOnDisk) {
    Store s = makeStore();
    c_task_list* list = s.m->get_printer("P", true);
    // Identifiers begin with today's local date, so the prefix is built from the clock in the same
    // form.
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "%04d_%02d_%02d_", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday);
    // Every identifier of the day but one is taken by a folder left on disk.
    for (int n = 0; n < 1000; ++n) {
        if (n != 0x1F3) {
            char id[64];
            std::snprintf(id, sizeof id, "%s%04X", prefix, n);
            fs::create_directories(s.root + "/history/P/" + id);
        }
    }
    std::string id;
    ASSERT_TRUE(list->get_new_task_id(&id));
    EXPECT_EQ(std::string(prefix) + "01F3", id);
    // With the last one taken, the call has to give up and return false instead of searching for
    // ever, and adding a task must report the failure.
    fs::create_directories(s.root + "/history/P/" + id);
    EXPECT_FALSE(list->get_new_task_id(&id));
    EXPECT_NE(0, s.m->add_task_from_temp(runRecord(s, "P", 1), true, false));
}

TEST(TaskList, CorruptedListFileIsReportedAndSetAside) {
    Store s = makeStore();
    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "P", 100), true, false));
    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "Q", 100), true, false));
    // The index must be on disk, because the second manager below learns of P and Q from it.
    ASSERT_EQ(0, s.m->save_history());
    const std::string listFile = s.root + "/history/P/P.xml";
    touch(listFile, "<printer><task_list><measure_task>");

    // A second manager on the same folders stands for a new program start: it knows only what the
    // files say. The records can still be built from s, since both share the work folder.
    Store again{s.root, std::make_unique<c_history_manager>(100), s.work};
    again.m->setPaths(s.root, s.root + "/history", s.root + "/registerd",
                      s.root + "/history/History.xml", s.root + "/registerd/Registered.xml");
    // A damaged list does not stop the index from loading. It shows up only when that printer is
    // reloaded, with the status for content that cannot be parsed.
    ASSERT_EQ(0, again.m->load_history());
    EXPECT_EQ(6, again.m->reload_printer("P", true));
    // The next run starts a new list; the broken one is kept beside it.
    ASSERT_EQ(0, again.m->add_task_from_temp(runRecord(s, "P", 200), true, false));
    EXPECT_EQ(1u, listedIds(listFile).size());
    EXPECT_TRUE(fs::exists(listFile + ".bad"));
    // The other printer's runs are untouched.
    EXPECT_EQ(1u, listedIds(s.root + "/history/Q/Q.xml").size());
    EXPECT_EQ(0, again.m->save_history());
}

TEST(TaskList, PathsOutsideTheStoreAreRefused) {
    Store s = makeStore();
    const std::string outside = orv::test::makeTempDir("outside") + "/victim.xml";
    // The outside file is a readable task, so a refusal has to come from its path and not from its
    // content.
    touch(outside, "<task_log><task_name>victim</task_name></task_log>");
    // The first entry names an outside file directly. The second begins with the store root, so
    // comparing prefixes would accept it, but three steps up from history/P lead to x.xml beside
    // the root. The path has to be resolved before it is judged.
    touch(s.root + "/history/P/P.xml", "<printer><name>P</name><task_list>"
                                       "<measure_task><task_id>a</task_id><log_path>" +
                                           outside +
                                           "</log_path></measure_task>"
                                           "<measure_task><task_id>b</task_id><log_path>" +
                                           s.root +
                                           "/history/P/../../../x.xml</log_path></measure_task>"
                                           "</task_list></printer>");
    touch(s.root + "/history/History.xml",
          "<history><printer><friendly_name>Evil</friendly_name><log_path>" + outside +
              "</log_path></printer><printer><friendly_name>NoPath</friendly_name></printer>"
              "</history>");
    ASSERT_EQ(0, s.m->load_history());
    const TaskVector* tasks = nullptr;
    // P is not in the index; its list is found at the default place for its name.
    ASSERT_EQ(0, s.m->get_tasks("P", true, &tasks));
    EXPECT_TRUE(tasks->empty());
    // The refused index entry did not make a list that points outside.
    EXPECT_EQ(s.root + "/history/Evil/Evil.xml", s.m->get_printer("Evil", true)->listFilePath());
    // An entry without a list file path gets the list's own place in the store.
    EXPECT_EQ(s.root + "/history/NoPath/NoPath.xml",
              s.m->get_printer("NoPath", true)->listFilePath());
}

TEST(StoreIndexes, NamesListsAndIndexes) {
    Store s = makeStore();
    // Asking twice gives the same object, not a second list for one file. Names differing only in
    // case are separate printers.
    EXPECT_EQ(s.m->get_printer("Printer", true), s.m->get_printer("Printer", true));
    EXPECT_NE(s.m->get_printer("Printer", true), s.m->get_printer("printer", true));
    // Names never leave their family folder.
    const struct {
        const char* name;
        const char* folder;
    } names[] = {{"..", "%2E."},   {".", "%2E"}, {"a/../../b", "a%2F..%2F..%2Fb"},
                 {"50%", "50%25"}, {"", "%00"},  {"SC-P9500 (1)", "SC-P9500 (1)"}};
    // A slash becomes %2F, and a leading dot becomes %2E, so ".." turns into the plain name
    // "%2E."; dots further on are harmless once the slashes are gone. The percent sign is escaped
    // as %25, which keeps a name containing it apart from an escaped one, and an empty name gets
    // "%00".
    for (const auto& n : names) {
        EXPECT_EQ(s.root + "/registerd/" + n.folder + "/" + n.folder + ".xml",
                  s.m->get_printer(n.name, false)->listFilePath())
            << n.name;
    }

    ASSERT_EQ(0, s.m->add_task_from_temp(runRecord(s, "Printer", 5), true, false));
    ASSERT_EQ(0, s.m->save_history()); // printers without tasks or list files are left out
    QDomDocument doc;
    ASSERT_EQ(0, xml::parseFile(s.root + "/history/History.xml", &doc));
    EXPECT_EQ("history", doc.documentElement().tagName());
    // "Printer" and "printer" are both known to the manager, but only the first received a run, so
    // one entry remains.
    EXPECT_EQ(1, doc.documentElement().elementsByTagName("printer").size());

    ASSERT_EQ(0, s.m->save_registered()); // favourite lists are all kept, empty ones too
    ASSERT_EQ(0, xml::parseFile(s.root + "/registerd/Registered.xml", &doc));
    EXPECT_EQ("favolite", doc.documentElement().tagName());
    EXPECT_EQ(int(std::size(names)), doc.documentElement().elementsByTagName("model").size());
}

TEST(StoreIndexes, FavouritesOfOneNameActOnTheLater) {
    Store s = makeStore();
    c_measure_task_operator first = runRecord(s, "P", 1, "Same");
    first.setText(kComment, "first");
    c_measure_task_operator second = runRecord(s, "P", 1, "Same");
    second.setText(kComment, "second");
    ASSERT_EQ(0, s.m->add_task_from_temp(first, false, false));
    ASSERT_EQ(0, s.m->add_task_from_temp(second, false, false));
    // The probe has no comment, so the match rests on the name, and of the two tasks named "Same"
    // the one added later is found.
    c_measure_task_operator probe = runRecord(s, "P", 1, "Same");
    std::string path;
    ASSERT_TRUE(s.m->is_exist_task(probe, false, &path));
    c_measure_task_operator stored;
    stored.setTaskFilePath(path);
    ASSERT_EQ(0, stored.load_xml());
    EXPECT_EQ("second", stored.text(kComment));

    // Renaming it updates its file and the held copy; its identifier stays.
    c_measure_task_operator renamed = runRecord(s, "P", 1, "Renamed");
    // The new name matches no stored task, so the file path is what tells the update which one to
    // change.
    renamed.setTaskFilePath(path);
    ASSERT_EQ(0, s.m->update_task(renamed, false));
    c_measure_task_operator reread;
    reread.setTaskFilePath(path);
    ASSERT_EQ(0, reread.load_xml());
    EXPECT_EQ("Renamed", reread.text(kTaskName));
    // The renamed record was built without an identifier, so the one found in the file must have
    // been kept from the stored task.
    EXPECT_FALSE(reread.text(kTaskId).empty());
    ASSERT_TRUE(s.m->is_exist_task(renamed, false, &path));
    // Removal also goes by the name, now "Renamed", and leaves the other favourite alone.
    ASSERT_EQ(0, s.m->remove_task(renamed, false));
    const TaskVector* tasks = nullptr;
    s.m->get_tasks("SC-P9500", false, &tasks);
    ASSERT_EQ(1u, tasks->size());
    EXPECT_EQ("first", (*tasks)[0]->text(kComment));

    // A history search needs all parameters equal.
    ASSERT_EQ(0, s.m->add_task_from_temp(first, true, false));
    const TaskVector* history = nullptr;
    ASSERT_EQ(0, s.m->get_tasks("P", true, &history));
    // The copy has the stored identifier and paths as well, which a history match needs. Changing
    // just the comment then breaks it, whereas favourites above matched despite different
    // comments.
    c_measure_task_operator other(*(*history)[0]);
    EXPECT_NE(nullptr, s.m->search_task(other, true));
    other.setText(kComment, "changed");
    EXPECT_EQ(nullptr, s.m->search_task(other, true));
}

// A work folder below a base that cannot hold one is refused, never given
// out uncreated.
TEST(StoreFolders, WorkFolderRefusedWhereItCannotBeMade) {
    const std::string tmp = orv::test::makeTempDir("work");
    std::ofstream(tmp + "/file") << "x";
    for (const std::string& base : {tmp + "/missing", tmp + "/file", tmp + "/file/sub"}) {
        // The marker text shows that a refused call leaves the caller's string alone. The three
        // bases are a missing folder, a plain file and a path below a plain file.
        std::string path = "untouched";
        EXPECT_EQ(xml::kNoFolder, c_history_manager::get_work_directory(base, &path)) << base;
        EXPECT_EQ("untouched", path) << base;
    }
}

// Two programs drawing the very same names at the same moment still get
// folders of their own: the generator is seeded before the fork, so both
// children draw one sequence, and only the exclusive creation keeps them
// apart.
TEST(StoreFolders, ConcurrentProcessesNeverShareAWorkFolder) {
    const std::string base = orv::test::makeTempDir("work");
    std::string first;
    ASSERT_EQ(0, c_history_manager::get_work_directory(base, &first)); // seeds the generator
    constexpr int kPerChild = 200;
    // No byte is ever sent through the pipe. A read returns once the last write end is closed,
    // which releases both children together.
    int gate[2];
    ASSERT_EQ(0, pipe(gate));
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            // The child must drop its inherited write end, or its own copy would keep the pipe
            // open and its read would never return.
            close(gate[1]);
            char byte;
            (void)!read(gate[0], &byte, 1); // both start when the gate closes
            // Each child writes its own list of names, so the two never mix their lines in one
            // file.
            std::ofstream names(base + "/names" + std::to_string(c));
            for (int i = 0; i < kPerChild; ++i) {
                std::string path;
                if (c_history_manager::get_work_directory(base, &path) != 0) {
                    // _exit ends the child at once, without returning into the test runner it
                    // inherited from the parent.
                    _exit(1);
                }
                names << path << '\n';
            }
            // _exit does not flush C++ streams, so the names must be written out before it is
            // called.
            names.close();
            _exit(0);
        }
    }
    close(gate[0]);
    // This closes the last write end and starts both children.
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        // Waiting for both children first makes sure their name files are complete when they are
        // read below.
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The folder drawn before the fork counts as taken too, so 1 + 2 * 200 = 401 different paths
    // are expected.
    std::set<std::string> seen{first};
    for (int c = 0; c < 2; ++c) {
        std::ifstream names(base + "/names" + std::to_string(c));
        int count = 0;
        for (std::string line; std::getline(names, line); ++count) {
            EXPECT_TRUE(seen.insert(line).second) << line << " given out twice";
        }
        // Checking the count keeps a short or missing name file from passing as free of
        // duplicates.
        EXPECT_EQ(kPerChild, count);
    }
}

TEST(StoreFolders, WorkFolderNamesAndDirectories) {
    const std::string base = orv::test::makeTempDir("work");
    for (int i = 0; i < 50; ++i) {
        std::string path;
        ASSERT_EQ(0, c_history_manager::get_work_directory(base, &path));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(path, m, std::regex(base + "/([0-9A-F]{4})([0-9A-F]{4})")));
        // The two halves have different upper bounds, 10000 and 10001 in decimal.
        EXPECT_LE(std::stoul(m[1], nullptr, 16), 0x2710u);
        EXPECT_LE(std::stoul(m[2], nullptr, 16), 0x2711u);
        EXPECT_TRUE(fs::is_directory(path)) << "the folder is made as it is named";
    }
    // With an empty mask the mode on disk is exactly the one asked for; a strict user mask could
    // hide a request that is too wide. The mask applies to the whole process, so it is restored
    // right after the call.
    const mode_t before = umask(0);
    const std::string deep = base + "/one/two";
    ASSERT_EQ(0, c_history_manager::create_directory(deep));
    umask(before);
    // Both levels were created by the one call, and the parent must be as private as the folder
    // that was asked for.
    for (const std::string& p : {base + "/one", deep}) {
        struct stat st {};
        ASSERT_EQ(0, stat(p.c_str(), &st));
        EXPECT_EQ(0700u, st.st_mode & 0777) << p << " is the user's alone";
    }
    // A folder directly under the file system root is expected to be refused.
    EXPECT_EQ(-1, c_history_manager::create_directory("/a"));
    EXPECT_EQ("/a", c_history_manager::path_remove_file_spec("/a/b.xml"));
    // A trailing slash does not count as an empty file name: the last real component is removed,
    // giving "/a" and not "/a/b". A name without a slash leaves nothing.
    EXPECT_EQ("/a", c_history_manager::path_remove_file_spec("/a/b/"));
    EXPECT_EQ("", c_history_manager::path_remove_file_spec("b.xml"));
}

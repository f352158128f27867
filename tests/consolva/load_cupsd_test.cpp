// One registry load against the private print scheduler: with sync on, the
// maker's supported queues become entries through the real plug-in's search,
// keyed by their queue names, and the managed file lists them.
#include "ac_bdl_loader.h"
#include "registry/rg_printer_db_accessor.h"
#include "registry_fixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// A path that cannot be opened gives an empty string and no exception, so a failure shows up later
// as text that is not found.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PPD naming `nickName` as the queue's make and model, with no filter.
std::string writePpd(const std::string& nickName) {
    // Both edits below rely on SMOKE_PPD holding their text: had find returned npos, replace or
    // erase would throw std::out_of_range.
    std::string text = readText(SMOKE_PPD);
    const std::string old = "*NickName: \"Smoke Test\"";
    text.replace(text.find(old), old.size(), "*NickName: \"" + nickName + "\"");
    // The count runs from the keyword to the next newline, and the + 1 takes that newline too, so
    // the whole filter line goes and no blank line stays.
    text.erase(text.find("*cupsFilter2"),
               text.find('\n', text.find("*cupsFilter2")) - text.find("*cupsFilter2") + 1);
    const std::string path = orv::test::makeTempDir("ppd") + "/queue.ppd";
    // The unnamed stream dies at the end of this statement, which flushes and closes the file
    // before lpadmin reads it.
    std::ofstream(path) << text;
    return path;
}

// The scheduler takes a device URI only when a backend of its scheme exists.
void ensureBackend(const std::string& scheme) {
    const std::string path =
        std::string(std::getenv("ORVANE_CUPS_SERVERBIN")) + "/backend/" + scheme;
    // O_EXCL makes open fail when the backend is already there, so an installed one is left as it
    // is. Only a newly created file gets the script, and its mode makes it executable.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    if (fd >= 0) {
        // The script reports success whatever its arguments and sends nothing, which is enough to
        // make the scheme known.
        const std::string script = "#!/bin/sh\nexit 0\n";
        ASSERT_EQ(write(fd, script.data(), script.size()), ssize_t(script.size()));
        close(fd);
    }
}

// The plug-in is bound once for the suite, while queues belong to one test. A test fills server_
// first, then calls addQueue, and TearDown deletes what added_ lists.
class CupsLoad : public RegistryTest {
protected:
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }
    void TearDown() override {
        // The queues live in the scheduler and would outlast this process. When a test stops
        // before adding any, the list is empty and lpadmin is not run.
        for (const auto& q : added_) {
            orv::test::runProgram({"lpadmin", "-h", server_, "-x", q});
        }
        RegistryTest::TearDown();
    }
    void addQueue(const std::string& name, const std::string& makeAndModel,
                  const std::string& uri) {
        // ASSERT_EQ returns from this helper only, so the calling test runs on, though marked as
        // failed. The captured output of lpadmin explains the failure.
        std::string log;
        ASSERT_EQ(orv::test::runProgram({"lpadmin", "-h", server_, "-p", name, "-E", "-v", uri,
                                         "-P", writePpd(makeAndModel)},
                                        &log),
                  0)
            << log;
        // Reached only after lpadmin succeeded, so TearDown does not try to delete a queue that
        // was refused.
        added_.push_back(name);
    }
    static inline bool loaded_ = false;
    std::string server_;
    std::vector<std::string> added_;
};

TEST_F(CupsLoad, FirstStartWithSyncRegistersTheMakersQueues) {
    ORV_REQUIRE_SERVICE("cupsd");
    ASSERT_TRUE(loaded_) << "the printer controller plug-in binds all its exports";
    setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
    server_ = std::getenv("CUPS_SERVER");
    ensureBackend("lpd");
    // The process id keeps these names apart from those of a parallel run: process 4711 would make
    // reg_4711_T7200.
    const std::string tag = "reg_" + std::to_string(getpid()) + "_";
    const std::string a1 = orv::test::loopbackAddress(21);
    const std::string a2 = orv::test::loopbackAddress(22);
    addQueue(tag + "T7200", "Orvane Lmx T7200(CUPS)", "lpd://" + a1 + "/");
    addQueue(tag + "S5400", "Orvane Lmx S5400(CUPS)", "lpd://" + a2 + "/");
    // This one has the maker's prefix but a model that the expected list leaves out; the next has
    // another make altogether. Both must be passed over.
    addQueue(tag + "Other", "Orvane Lmx Z1(CUPS)", "lpd://" + a2 + "/");
    addQueue(tag + "Foreign", "Smoke Test", "lpd://" + a1 + "/");

    // The running console's search and queue source; alerts scripted.
    RegistryServices s = services();
    // These are cleared before the manager is built because s is moved into it and cannot be
    // adjusted afterwards.
    s.search = nullptr;
    s.queueAddress = nullptr;
    s.queues = nullptr;
    QVCAPrinterManager reg(std::move(s));
    reg.loadPrinters(nullptr);

    EXPECT_TRUE(alerts().empty());
    // Only ids with this run's tag are compared, so other queues on the scheduler do not matter.
    // S5400 is expected first although T7200 was added first, because the ids come sorted.
    QStringList mine;
    for (const QString& id : reg.sortedPrinterIds()) {
        if (id.startsWith(QString::fromStdString(tag))) {
            mine << id;
        }
    }
    EXPECT_EQ(mine, (QStringList{QString::fromStdString(tag + "S5400"),
                                 QString::fromStdString(tag + "T7200")}));
    const QString t7200 = QString::fromStdString(tag + "T7200");
    EXPECT_EQ(reg.connectionType(t7200), kPM_ConTypeNameSystem);
    // The make and model "Orvane Lmx T7200(CUPS)" loses both its leading maker's name and its
    // "(CUPS)" ending.
    EXPECT_EQ(reg.printerDeviceName(t7200), "Lmx T7200");
    EXPECT_EQ(reg.printerInformationFromKey(kPM_ConnectionAddressKey, t7200).toString(),
              QString::fromStdString("lpd://" + a1 + "/"));
    // The queue itself, as the scheduler lists it, fills the system-queue keys.
    EXPECT_EQ(reg.printerInformationFromKey(kPM_DeviceURIKey, t7200).toString(),
              QString::fromStdString("lpd://" + a1 + "/"));
    EXPECT_EQ(reg.printerInformationFromKey(kPM_SystemPrinterNameKey, t7200).toString(), t7200);
    EXPECT_EQ(reg.printerInformationFromKey(kPM_PrinterListStateKey, t7200).toInt(),
              int(kListStateNotConnected));

    // A separate accessor reads the list back from disk, so these checks cover what the load wrote
    // and not what the manager holds in memory.
    PrinterDBAccessor file;
    ASSERT_EQ(file.loadXMLWithInternal(true), kPrnDBMainRead);
    QStringList written;
    for (const auto& d : file.PrintersList()) {
        written << d.value(kPM_FriendlyNameKey).toString();
    }
    EXPECT_TRUE(written.contains(t7200));
    EXPECT_FALSE(written.contains(QString::fromStdString(tag + "Foreign")));
}

} // namespace

// Registration with the print monitor, address files and the printer-info
// folder, against this executable's private preferences and caches folders.

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_print_monitor.h"
#include "archive/keyed_archive.h"
#include "plist/pl_codec.h"
#include "printmonitor/print_monitor_prefs.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using orv::pl::Array;
using orv::pl::Dictionary;
namespace fs = std::filesystem;

namespace {

CLibPrinterAddress* address(int64_t type, const std::string& name, std::optional<std::string> uri) {
    return CLibPrinterAddress::initWithConnectionType(type, name, uri);
}

// Gives null when the list is missing or the item is not a dictionary. The result points into
// prefs, so the caller must keep that dictionary alive while using it.
const Dictionary* entry(const Dictionary& prefs, const char* list, size_t i) {
    const auto* a = orv::pl::as<Array>(prefs.get(list));
    return a ? orv::pl::as<Dictionary>(a->at(i)) : nullptr;
}

// A list that was never written counts as 0, so tests can compare counts without first checking
// that the list exists.
size_t count(const Dictionary& prefs, const char* list) {
    const auto* a = orv::pl::as<Array>(prefs.get(list));
    return a ? a->size() : 0;
}

std::string text(const Dictionary* d, const char* key) {
    const auto* s = d ? orv::pl::as<orv::pl::String>(d->get(key)) : nullptr;
    return s ? s->value() : "<none>";
}

// A printer-info file holding the archive `archive` in its fixed nesting.
void writeInfoFile(const std::string& path, const std::vector<uint8_t>& archive) {
    // The same key is used at two levels: the root maps it to a dictionary whose item array holds
    // one dictionary, and that one maps it to the archive bytes.
    auto inner = orv::pl::make<Dictionary>();
    inner->set("com.apple.print.PrinterInfo.PMPrinterAddress",
               orv::pl::data(archive.data(), archive.size()));
    auto items = orv::pl::make<Array>();
    items->append(inner);
    auto middle = orv::pl::make<Dictionary>();
    middle->set("com.apple.print.ticket.itemArray", items);
    auto root = orv::pl::make<Dictionary>();
    root->set("com.apple.print.PrinterInfo.PMPrinterAddress", middle);
    fs::create_directories(fs::path(path).parent_path());
    // A failed assertion here ends only this helper; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(orv::pl::writeFile(path, *root, orv::pl::Format::Xml));
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot be used in a
// function that returns the bytes.
std::vector<uint8_t> archiveOf(CLibPrinterAddress* a) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(a->encodeWithCoder(&bytes));
    return bytes;
}

std::vector<std::string> names(DVKPrinterList* list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < DVK_PrinterListGetCount(list); ++i) {
        char name[256];
        EXPECT_EQ(DVK_PrinterListGetAddress(list, i, name, nullptr), kDVKSuccess);
        out.push_back(name);
    }
    // Sorted so that a test's expected names do not depend on the order in which the folder was
    // read.
    std::sort(out.begin(), out.end());
    return out;
}

// Removes the preferences domain before each test, so counts start from zero. Tests call prefs()
// again after a registration to see what is stored now.
class Registration : public ::testing::Test {
protected:
    void SetUp() override { orv::defaults::removeDomain(printmonitor::domain()); }
    orv::pl::Ref<Dictionary> prefs() { return orv::defaults::read(printmonitor::domain()); }
};

} // namespace

TEST_F(Registration, RegisterTwiceIsOneEntryAndOtherTypesDoNotMatch) {
    CLibPrinterAddress* a = address(dvk::kConnectionUSB, "Model A", "usb://Orvane/Model%20A");
    ASSERT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(a), kDVKSuccess);
    auto d = prefs();
    ASSERT_EQ(count(*d, printmonitor::kUSBList), 1u);
    const Dictionary* e = entry(*d, printmonitor::kUSBList, 0);
    EXPECT_EQ(text(e, "QueueName"), "Model A");
    EXPECT_EQ(text(e, "PrinterName"), "Model A");
    EXPECT_EQ(orv::pl::as<orv::pl::Integer>(e->get("NetworkType"))->value(), 2);
    const auto* archived = orv::pl::as<orv::pl::Data>(e->get("Address"));
    ASSERT_NE(archived, nullptr);
    // Decodes the stored bytes again to show that the entry holds a complete address, device URI
    // included, and not just the names.
    CLibPrinterAddress* back =
        CLibPrinterAddress::initWithArchive(archived->bytes(), archived->size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->storedDeviceURI(), "usb://Orvane/Model%20A");
    back->release();
    EXPECT_EQ(text(d.get(), "CurrentPrinter"), "Model A");

    // Found again: only the current printer changes, to the entry's queue name.
    ASSERT_TRUE(orv::defaults::set(printmonitor::domain(), "CurrentPrinter", *orv::pl::str("x")));
    // CurrentPrinter was just set to "x", so finding "Model A" again proves that this call wrote
    // it; the value left by the first registration would have hidden a call that did nothing.
    ASSERT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(a), kDVKSuccess);
    EXPECT_EQ(count(*prefs(), printmonitor::kUSBList), 1u);
    EXPECT_EQ(text(prefs().get(), "CurrentPrinter"), "Model A");

    // An entry of that name with NetworkType 1 is another printer.
    auto list = orv::pl::make<Array>();
    // This handmade list replaces the stored one, so the entry for Model A is gone. The count of 2
    // below is therefore this entry plus the one that registering Model B appends at index 1.
    auto other = orv::pl::make<Dictionary>();
    other->set("PrinterName", orv::pl::str("Model B"));
    other->set("QueueName", orv::pl::str("Model B"));
    other->set("NetworkType", orv::pl::num(1));
    list->append(other);
    ASSERT_TRUE(orv::defaults::set(printmonitor::domain(), printmonitor::kUSBList, *list));
    CLibPrinterAddress* b = address(dvk::kConnectionUSB, "Model B", "usb://Orvane/Model%20B");
    ASSERT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(b), kDVKSuccess);
    EXPECT_EQ(count(*prefs(), printmonitor::kUSBList), 2u);
    EXPECT_EQ(text(entry(*prefs(), printmonitor::kUSBList, 1), "NetworkType"), "<none>");
    a->release();
    b->release();
}

TEST_F(Registration, FailuresAreReportedAndStoreNothing) {
    EXPECT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(nullptr), kDVKBadParameter);
    // The connection types in use run from 0 to 3, so 4 is the first number past the range.
    CLibPrinterAddress* bad = address(4, "Odd", "usb://x");
    EXPECT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(bad), kDVKBadParameter);
    // A name the registration's 256-byte buffer cannot hold.
    CLibPrinterAddress* longName = address(dvk::kConnectionLPR, std::string(300, 'n'), "lpd://h/");
    // 300 characters and a terminating zero do not fit in 256 bytes. The name is refused and not
    // cut short, since a shortened name could match another printer's entry.
    EXPECT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(longName), kDVKBufferTooSmall);
    // Covers all three refusals above at once: the domain was empty at the start and must still be
    // empty.
    EXPECT_EQ(prefs()->size(), 0u);

    // Preferences that cannot be written are a failure, not a success.
    const std::string path = orv::defaults::domainPath(printmonitor::domain());
    // Puts a folder with something in it where the preferences file belongs, so the file cannot be
    // written there even by a user with full rights.
    fs::create_directories(path + "/blocked");
    CLibPrinterAddress* good = address(dvk::kConnectionLPR, "127.0.0.9", "lpd://127.0.0.9/");
    EXPECT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(good), kDVKInternal);
    fs::remove_all(path);
    // The same address succeeds once the folder is gone, and the count of 1 shows that the failed
    // attempt left no entry behind.
    EXPECT_EQ(DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS(good), kDVKSuccess);
    EXPECT_EQ(count(*prefs(), printmonitor::kLPRList), 1u);
    for (auto* a : {bad, longName, good}) {
        a->release();
    }
}

TEST(PrinterNames, BoundedCopyAndIOMNames) {
    CLibPrinterAddress* a = address(dvk::kConnectionBonjour, "Studio", std::nullopt);
    // "Studio" takes six characters and a terminating zero. Six bytes are one too few and the
    // buffer must stay untouched, while the seven bytes of the next buffer fit exactly.
    char small[6] = "zzzzz";
    EXPECT_EQ(DVK_GetPrinterName(a, small, sizeof small), kDVKBufferTooSmall);
    EXPECT_STREQ(small, "zzzzz");
    char name[7];
    EXPECT_EQ(DVK_GetPrinterName(a, name, sizeof name), kDVKSuccess);
    EXPECT_STREQ(name, "Studio");
    EXPECT_EQ(DVK_GetPrinterName(nullptr, name, sizeof name), kDVKBadParameter);
    a->release();

    // A null iom marks a connection type that must be refused, here one value on each side of the
    // range 0 to 3.
    struct Case {
        int64_t type;
        const char* iom;
    } cases[] = {{0, "USB"},        {1, "PWL_LPR"}, {2, "PWL_LPRV6"},
                 {3, "Rendezvous"}, {4, nullptr},   {-1, nullptr}};
    for (const auto& c : cases) {
        CLibPrinterAddress* p = address(c.type, "P", "x://y");
        // Eleven bytes is the least that works: the longest name, "Rendezvous", has ten characters
        // and a terminating zero. The call takes no size, so the caller must provide this much.
        char iom[11] = {};
        EXPECT_EQ(DVK_PrinterAddressGetIomName(p, iom), c.iom ? kDVKSuccess : kDVKBadParameter);
        if (c.iom) {
            EXPECT_STREQ(iom, c.iom);
        }
        p->release();
    }
    EXPECT_EQ(DVK_PrinterAddressGetPrinterInfo(), kDVKSuccess);
}

TEST(AddressFiles, RoundTripAndRefusals) {
    const std::string dir = orv::test::makeTempDir("files");
    CLibPrinterAddress* lpr = address(dvk::kConnectionLPR, "192.168.1.20", "lpd://192.168.1.20/");
    const std::string url = "file://" + dir + "/my%20printer.plist";
    ASSERT_EQ(DVK_WritePrinterAddressToFile(lpr, url.c_str()), kDVKSuccess);
    // The %20 of the URL is decoded, so the file on disk has a real space in its name.
    ASSERT_TRUE(fs::exists(dir + "/my printer.plist"));
    CLibPrinterAddress* back = nullptr;
    ASSERT_EQ(DVK_ReadPrinterAddressFromFile(&back, url.c_str()), kDVKSuccess);
    EXPECT_EQ(back->printerName(), "192.168.1.20");
    EXPECT_EQ(back->storedDeviceURI(), "lpd://192.168.1.20/");
    EXPECT_EQ(back->connectionType(), dvk::kConnectionLPR);
    back->release();

    // An unresolvable Bonjour address is written with its name alone, and
    // such a file does not read back (type 0 needs a URI).
    dvk::setBonjourResolverForTesting([](const char*) { return orv::pl::Ref<Dictionary>(); });
    CLibPrinterAddress* bonjour = address(dvk::kConnectionBonjour, "Studio", std::nullopt);
    const std::string nameOnly = "file://" + dir + "/bonjour.plist";
    ASSERT_EQ(DVK_WritePrinterAddressToFile(bonjour, nameOnly.c_str()), kDVKSuccess);
    // Takes the replacement resolver out again as soon as the write is done, so that it does not
    // stay in place for later tests in this process.
    dvk::setBonjourResolverForTesting(nullptr);
    // Starts from a pointer that is not null, so the null check below proves that a failed read
    // clears the output. The lpr address itself is still released through its own variable.
    back = lpr;
    EXPECT_EQ(DVK_ReadPrinterAddressFromFile(&back, nameOnly.c_str()), kDVKInternal);
    EXPECT_EQ(back, nullptr);

    std::ofstream(dir + "/garbage.plist") << "not a property list";
    // Each of these fails for a different reason: unreadable content, no such file, a plain path
    // without a scheme, a scheme other than file, an encoded zero byte inside the name, and a file
    // URL whose path is not absolute. All of them give the same error code.
    for (std::string bad : {"file://" + dir + "/garbage.plist", "file://" + dir + "/missing",
                            dir + "/my%20printer.plist", std::string("http://h/x"),
                            "file://" + dir + "/a%00b", std::string("file://relative")}) {
        EXPECT_EQ(DVK_ReadPrinterAddressFromFile(&back, bad.c_str()), kDVKInternal) << bad;
    }
    // Writing does not create missing parent folders; it reports the failure instead.
    EXPECT_EQ(DVK_WritePrinterAddressToFile(lpr, "file://"
                                                 "/nonexistent-folder-x/y/z.plist"),
              kDVKInternal);
    EXPECT_EQ(DVK_WritePrinterAddressToFile(nullptr, url.c_str()), kDVKBadParameter);
    EXPECT_EQ(DVK_ReadPrinterAddressFromFile(nullptr, url.c_str()), kDVKBadParameter);
    lpr->release();
    bonjour->release();
}

TEST(PrinterInfoFolder, ReadsValidFilesOneLevelDeepAndSkipsTheRest) {
    const std::string caches = orv::test::makeTempDir("caches");
    setenv("ORVANE_SYSTEM_CACHES", caches.c_str(), 1);
    // The folder is derived from the variable set just above, so the variable must be set before
    // this call.
    const std::string folder = dvk::printerInfoFolder();
    EXPECT_EQ(folder, caches + "/Orvane/VOLQ/PrinterInfo");

    CLibPrinterAddress* a =
        address(dvk::kConnectionBonjour, "Studio", "dnssd://Studio._printer._tcp.local./");
    CLibPrinterAddress* b =
        address(dvk::kConnectionBonjour, "Lab", "dnssd://Lab._printer._tcp.local./");
    // The first two files lie directly in DNSSD and one folder below it, and both must be found.
    // The third lies two folders down and must not be; it holds the same address as lab, so
    // reading it would list "Lab" twice.
    writeInfoFile(folder + "/DNSSD/studio", archiveOf(a));
    writeInfoFile(folder + "/DNSSD/sub/lab", archiveOf(b));
    writeInfoFile(folder + "/DNSSD/sub/deeper/ignored", archiveOf(b));
    // Not addresses: another class, a wrong kind inside, plain garbage, a bad type.
    auto evil = orv::archive::makeObject("SomethingElse");
    std::vector<uint8_t> evilBytes;
    ASSERT_TRUE(orv::archive::archive(*evil, &evilBytes));
    writeInfoFile(folder + "/DNSSD/evil", evilBytes);
    // Here the class name is right but the printer name is a number, so checking the class alone
    // would let it through.
    auto wrongKind = orv::archive::makeObject(dvk::kArchiveClass);
    wrongKind->set("_printerName", orv::pl::num(5));
    std::vector<uint8_t> wrongBytes;
    ASSERT_TRUE(orv::archive::archive(*wrongKind, &wrongBytes));
    writeInfoFile(folder + "/DNSSD/wrong", wrongBytes);
    std::ofstream(folder + "/DNSSD/garbage") << "garbage";
    // Type 9 can be archived without complaint, as archiveOf expects success, so it is the reading
    // side that has to turn the address down.
    CLibPrinterAddress* odd = address(9, "Odd", "x://odd");
    writeInfoFile(folder + "/DNSSD/odd", archiveOf(odd));

    DVKPrinterList* list = nullptr;
    // The kind "Rendezvous" is looked up in the folder called DNSSD. The call succeeds although
    // five of the files under that folder yield no address: bad files are passed over and do not
    // fail the whole list.
    ASSERT_EQ(DVK_PrinterListCreateFromPreference("Rendezvous", &list), kDVKSuccess);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Lab", "Studio"}));
    DVK_PrinterListDispose(list);

    // A kind with nothing to offer gives success and an empty list, not an error. The last one
    // would lead back to the filled DNSSD folder if it were used as a path, so its count of 0
    // shows that it is not.
    for (const char* kind : {"USB", "PWL_LPR", "..", "DNSSD/../DNSSD"}) {
        ASSERT_EQ(DVK_PrinterListCreateFromPreference(kind, &list), kDVKSuccess) << kind;
        EXPECT_EQ(DVK_PrinterListGetCount(list), 0u) << kind;
        DVK_PrinterListDispose(list);
    }
    EXPECT_EQ(DVK_PrinterListCreateFromPreference(nullptr, &list), kDVKBadParameter);
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("ORVANE_SYSTEM_CACHES");
    for (auto* p : {a, b, odd}) {
        p->release();
    }
}

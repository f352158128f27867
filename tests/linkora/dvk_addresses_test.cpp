// Printer addresses, their archived form, and printer lists built from
// scripted discovery results.

#include "DVKLibrary/dvk_address.h"
#include "DVKLibrary/dvk_printer_list.h"
#include "archive/keyed_archive.h"
#include "linkora/DVKLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using orv::pl::Array;
using orv::pl::Dictionary;

namespace {

orv::pl::Ref<Dictionary> usbRecord(const std::string& model, const std::string& serial) {
    auto r = orv::pl::make<Dictionary>();
    r->set("MANUFACTURER:", orv::pl::str("Maker"));
    r->set("MODEL:", orv::pl::str(model));
    r->set("SERN:", orv::pl::str(serial));
    r->set("PrinterAddress", orv::pl::str("Maker/" + model + "?serial=" + serial));
    return r;
}

// The addresses of a list as "name|uri" lines.
std::vector<std::string> describe(DVKPrinterList* list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < DVK_PrinterListGetCount(list); ++i) {
        // Holds the longest name the library writes, 255 bytes and the terminator.
        char name[256];
        CLibPrinterAddress* a = nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a vector.
        EXPECT_EQ(DVK_PrinterListGetAddress(list, i, name, &a), 0);
        out.push_back(std::string(name) + "|" + a->deviceURI().value_or("<none>"));
        // The address handed out belongs to the caller and is disposed apart from the list.
        DVK_PrinterAddressDispose(a);
    }
    return out;
}

// Owns a search key list for the length of a test, so the list is disposed even when a failed
// ASSERT returns early.
struct Keys {
    DVKSearchKeyList* list = nullptr;
    explicit Keys(std::initializer_list<std::string> keys) {
        DVK_SearchKeyListCreate(&list);
        for (const auto& k : keys) {
            DVK_SearchKeyListAppend(list, k.c_str());
        }
    }
    ~Keys() { DVK_SearchKeyListDispose(list); }
};

TEST(PrinterList, ArgumentsAndKindsWithoutSearching) {
    int searches = 0;
    dvk::PrinterListEnvironment env;
    // The comma expression counts the call and then answers 0, which is success with no printer
    // found.
    env.usbSearch = [&](Array*) { return ++searches, 0; };
    env.bonjourSearch = [&](Array*) { return ++searches, 0; };
    DVKPrinterList* list = nullptr;
    EXPECT_EQ(dvk::createPrinterList("USB", nullptr, nullptr, &list, env), 0);
    EXPECT_EQ(DVK_PrinterListGetCount(list), 0u);
    DVK_PrinterListDispose(list);
    EXPECT_EQ(dvk::createPrinterList("Rendezvous", nullptr, nullptr, &list, env), 0);
    DVK_PrinterListDispose(list);
    EXPECT_EQ(searches, 0) << "no key list, no search";

    // Starts from null so that the last check proves that none of the four failing calls stored a
    // list.
    list = nullptr;
    // PWL_LPR can be listed but gets no parameters here, hence the parameter code. PWL_LPRV6 has
    // no list at all, although DVK_PrinterAddressCreate accepts it as a kind.
    EXPECT_EQ(dvk::createPrinterList("PWL_LPR", nullptr, nullptr, &list, env), kDVKBadParameter);
    EXPECT_EQ(dvk::createPrinterList("PWL_LPRV6", nullptr, nullptr, &list, env),
              kDVKIOMNotSupported);
    EXPECT_EQ(dvk::createPrinterList("FireWire", nullptr, nullptr, &list, env),
              kDVKIOMNotSupported);
    EXPECT_EQ(dvk::createPrinterList(nullptr, nullptr, nullptr, &list, env), kDVKBadParameter);
    EXPECT_EQ(list, nullptr);
}

TEST(PrinterList, UsbKeysMatchCaseSensitiveSubstrings) {
    dvk::PrinterListEnvironment env;
    env.usbPauseMs = 1;
    // The first two models differ in letter case alone, and the third is long enough to reach the
    // length limits of keys and names.
    env.usbSearch = [](Array* out) {
        out->append(usbRecord("Model A", "AB123"));
        out->append(usbRecord("MODEL A", "CD456"));
        out->append(usbRecord(std::string(1000, 'M'), "LONG"));
        return 0;
    };
    // A key matches anywhere in the model, and one matching key is enough. With "A" and "Model",
    // "MODEL A" is listed through "A", while "Model A" matches both keys yet appears once. A key
    // of 256 'M' finds nothing although the 1000-byte model contains it; the short key "MMMM"
    // further down does find that printer.
    const struct {
        std::vector<std::string> keys;
        std::vector<std::string> expect;
    } cases[] = {
        {{"Model"}, {"Model A|usb://Maker/Model A?serial=AB123"}},
        {{"", std::string(256, 'M')}, {}},
        {{"A", "Model"},
         {"Model A|usb://Maker/Model A?serial=AB123", "MODEL A|usb://Maker/MODEL A?serial=CD456"}},
    };
    for (const auto& c : cases) {
        DVKSearchKeyList* keys = nullptr;
        DVK_SearchKeyListCreate(&keys);
        for (const auto& k : c.keys) {
            DVK_SearchKeyListAppend(keys, k.c_str());
        }
        DVKPrinterList* list = nullptr;
        ASSERT_EQ(dvk::createPrinterList("USB", nullptr, keys, &list, env), 0);
        EXPECT_EQ(describe(list), c.expect);
        DVK_PrinterListDispose(list);
        DVK_SearchKeyListDispose(keys);
    }

    // A 1000-byte model name is cut to 255 bytes in the caller's buffer.
    Keys keys{"MMMM"};
    DVKPrinterList* list = nullptr;
    ASSERT_EQ(dvk::createPrinterList("USB", nullptr, keys.list, &list, env), 0);
    ASSERT_EQ(DVK_PrinterListGetCount(list), 1u);
    char name[300];
    // The fill makes a write past the terminator visible. The name takes bytes 0 to 254 and the
    // terminator byte 255, so byte 256 must still be 'x'.
    std::memset(name, 'x', sizeof name);
    ASSERT_EQ(DVK_PrinterListGetAddress(list, 0, name, nullptr), 0);
    EXPECT_EQ(std::strlen(name), 255u);
    EXPECT_EQ(name[256], 'x');
    // The list has one entry, so index 1 is the first one out of range.
    EXPECT_EQ(DVK_PrinterListGetAddress(list, 1, name, nullptr), kDVKBadParameter);
    // Both outputs are optional; with neither given, the call still succeeds for a valid index.
    EXPECT_EQ(DVK_PrinterListGetAddress(list, 0, nullptr, nullptr), 0);
    DVK_PrinterListDispose(list);
}

TEST(PrinterList, UsbRetriesThenGivesUp) {
    // DVK_PrinterAddressCreate has no environment parameter and uses this process-wide one. The
    // reference changes it in place, so a copy is kept to put back at the end.
    auto& env = dvk::printerListEnvironment();
    auto saved = env;
    int searches = 0;
    env.usbPauseMs = 1;
    env.usbSearch = [&](Array*) { return ++searches, 0; };
    CLibPrinterAddress* a = nullptr;
    EXPECT_EQ(DVK_PrinterAddressCreate("USB", "Model A", nullptr, nullptr, &a), kDVKNoUSBPrinter);
    // An empty but successful search is repeated, five searches in all, before the call answers
    // that there is no printer.
    EXPECT_EQ(searches, 5);

    // A failing search ends the loop with its mapped code.
    searches = 0;
    env.usbSearch = [&](Array*) { return ++searches, 7; };
    EXPECT_EQ(DVK_PrinterAddressCreate("USB", "Model A", nullptr, nullptr, &a), kDVKInternal);
    EXPECT_EQ(searches, 1);

    // The printer appears on the third search.
    searches = 0;
    // Calls one and two succeed with nothing found, which keeps the loop going; the third supplies
    // the record and ends it.
    env.usbSearch = [&](Array* out) {
        if (++searches >= 3) {
            out->append(usbRecord("Model A", "X1"));
        }
        return 0;
    };
    ASSERT_EQ(DVK_PrinterAddressCreate("USB", "Model", nullptr, nullptr, &a), 0);
    EXPECT_EQ(a->deviceURI(), "usb://Maker/Model A?serial=X1");
    EXPECT_EQ(a->connectionType(), 0);
    DVK_PrinterAddressDispose(a);
    // Later tests share this environment, and the scripted search refers to the local counter,
    // which is gone once the test returns.
    env = saved;
}

TEST(PrinterList, LprNamesPrintersByModelAndAddress) {
    dvk::PrinterListEnvironment env;
    std::vector<std::string> asked;
    env.lprSearch = [](const DVKLPRSearchParameters*, Array* out) {
        // Each address is a 32-bit number with its first part in the highest byte. The last bytes
        // 0x14, 0x15 and 0x16 give printers ending in 20, 21 and 22. The values have the top bit
        // set, so they are stored as negative int32_t numbers and must be read back bit for bit.
        for (uint32_t a : {0xC0A80114u, 0xC0A80115u, 0xC0A80116u}) {
            auto r = orv::pl::make<Dictionary>();
            r->set("PrinterAddress", orv::pl::num(int32_t(a)));
            out->append(r);
        }
        return 0;
    };
    // The LPR search yields addresses only, so the model comes from a query to each printer. The
    // one ending in 21 fails its query, and the one ending in 22 answers "Other", which the key
    // "Model" does not match. Three are asked and one is listed.
    env.modelQuery = [&](const std::string& uri, std::string* model) {
        asked.push_back(uri);
        if (uri == "lpd://192.168.1.21/") {
            return false; // the session failed: left out
        }
        *model = uri == "lpd://192.168.1.20/" ? "Model A" : "Other";
        return true;
    };
    DVKLPRSearchParameters params{0, 0, {0, 0, 0, 0}};
    Keys keys{"Model"};
    DVKPrinterList* list = nullptr;
    ASSERT_EQ(dvk::createPrinterList("PWL_LPR", &params, keys.list, &list, env), 0);
    EXPECT_EQ(describe(list),
              std::vector<std::string>{"Model A (192.168.1.20)|lpd://192.168.1.20/"});
    EXPECT_EQ(asked.size(), 3u);
    DVK_PrinterListDispose(list);

    // A nonzero search result gives the internal code, as it does for USB.
    env.lprSearch = [](const DVKLPRSearchParameters*, Array*) { return 3; };
    EXPECT_EQ(dvk::createPrinterList("PWL_LPR", &params, keys.list, &list, env), kDVKInternal);
}

TEST(PrinterAddress, FormsByKind) {
    const struct {
        const char* iom;
        const char* name;
        const char* uri;
        int64_t type;
    } cases[] = {
        {"PWL_LPR", "192.168.1.20", "lpd://192.168.1.20/", 1},
        {"PWL_LPRV6", "fe80::1%en0", "lpd://[fe80::1%en0]/", 2},
    };
    for (const auto& c : cases) {
        CLibPrinterAddress* a = nullptr;
        ASSERT_EQ(DVK_PrinterAddressCreate(c.iom, c.name, nullptr, nullptr, &a), 0);
        EXPECT_EQ(a->deviceURI(), c.uri);
        EXPECT_STREQ(a->printerIdentifier(), c.uri);
        EXPECT_EQ(a->connectionType(), c.type);
        DVK_PrinterAddressDispose(a);
    }
    CLibPrinterAddress* a = nullptr;
    // A Bonjour address needs its service type; here the third argument is null.
    EXPECT_EQ(DVK_PrinterAddressCreate("Rendezvous", "Printer", nullptr, "local.", &a),
              kDVKBadParameter);
    EXPECT_EQ(DVK_PrinterAddressCreate("FireWire", "x", nullptr, nullptr, &a), kDVKIOMNotSupported);
    // The bytes 0xff and 0xfe never occur in UTF-8, and a name that is not valid text is answered
    // with the memory code.
    EXPECT_EQ(DVK_PrinterAddressCreate("PWL_LPR", "\xff\xfe", nullptr, nullptr, &a), kDVKNoMemory);
}

int g_resolutions = 0;
// Answers from the second call on, and only for "Printer One". The count is global, so a test must
// reset it before using the resolver.
orv::pl::Ref<Dictionary> scriptedResolver(const char* name) {
    ++g_resolutions;
    if (std::strcmp(name, "Printer One") != 0 || g_resolutions < 2) {
        return {}; // the first try fails: the next use tries again
    }
    auto r = orv::pl::make<Dictionary>();
    r->set("PrinterAddress", orv::pl::str("net:127.0.0.2"));
    return r;
}

TEST(PrinterAddress, BonjourResolvesOnFirstUseAndArchivesWithoutURI) {
    dvk::setBonjourResolverForTesting(&scriptedResolver);
    g_resolutions = 0;
    CLibPrinterAddress* a = nullptr;
    ASSERT_EQ(DVK_PrinterAddressCreate("Rendezvous", "Printer One", "_printer._tcp.", "local.", &a),
              0);
    // Creating the address does not resolve it; that waits for the first deviceURI() call.
    EXPECT_EQ(g_resolutions, 0);

    // Archived before any use: no "_deviceURI".
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(a->encodeWithCoder(&bytes));
    // The archive is opened with a list of accepted class names, here only the address class.
    auto root = orv::archive::unarchive(bytes.data(), bytes.size(), {dvk::kArchiveClass});
    ASSERT_TRUE(root);
    EXPECT_FALSE(orv::pl::as<Dictionary>(root.get())->contains("_deviceURI"));

    // The first call meets the scripted failure and the second one resolves. The third must be
    // answered from the stored URI, or the count would reach 3.
    EXPECT_EQ(a->deviceURI(), std::nullopt);
    EXPECT_EQ(a->deviceURI(), "dnssd://net:127.0.0.2");
    EXPECT_EQ(a->deviceURI(), "dnssd://net:127.0.0.2");
    EXPECT_EQ(g_resolutions, 2) << "kept once resolved";

    // The archive was written before the URI was known, so the decoded address has to resolve by
    // itself. The resolver is past its failing first call by now and answers at once.
    CLibPrinterAddress* back = CLibPrinterAddress::initWithArchive(bytes.data(), bytes.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->printerName(), "Printer One");
    EXPECT_EQ(back->connectionType(), 3);
    EXPECT_EQ(back->deviceURI(), "dnssd://net:127.0.0.2");
    back->release();
    DVK_PrinterAddressDispose(a);
    dvk::setBonjourResolverForTesting(nullptr);
}

TEST(PrinterAddress, ArchiveDecodingIsStrict) {
    auto good = orv::archive::makeObject(dvk::kArchiveClass);
    good->set("_printerName", orv::pl::str("Model A (192.168.1.20)"));
    good->set("_deviceURI", orv::pl::str("lpd://192.168.1.20/"));
    good->set("_connectionType", orv::pl::num(1));

    // Three archives to be refused: one of a foreign class, one with a number where the name
    // string belongs, and one with a nested object in place of the URI string.
    auto evilClass = orv::archive::makeObject("SomethingElse");
    evilClass->set("_printerName", orv::pl::str("x"));
    auto wrongKind = orv::archive::makeObject(dvk::kArchiveClass);
    wrongKind->set("_printerName", orv::pl::num(5));
    auto nested = orv::archive::makeObject(dvk::kArchiveClass);
    nested->set("_printerName", orv::pl::str("x"));
    nested->set("_deviceURI", orv::archive::makeObject("Evil"));

    // The table borrows plain pointers; the references above keep the objects alive through the
    // loop.
    const struct {
        orv::pl::Dictionary* object;
        bool accepted;
    } cases[] = {{good.get(), true},
                 {evilClass.get(), false},
                 {wrongKind.get(), false},
                 {nested.get(), false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(orv::archive::archive(*c.object, &bytes));
        CLibPrinterAddress* a = CLibPrinterAddress::initWithArchive(bytes.data(), bytes.size());
        EXPECT_EQ(a != nullptr, c.accepted);
        if (a) {
            EXPECT_EQ(a->deviceURI(), "lpd://192.168.1.20/");
            EXPECT_EQ(a->connectionType(), 1);
            a->release();
        }
    }
    const char junk[] = "not an archive";
    EXPECT_EQ(
        CLibPrinterAddress::initWithArchive(reinterpret_cast<const uint8_t*>(junk), sizeof junk),
        nullptr);
}

TEST(IOMList, NamesInOrder) {
    DVKIOMList* list = nullptr;
    ASSERT_EQ(DVK_IOMListCreate(&list), 0);
    ASSERT_EQ(DVK_IOMListGetCount(list), 4u);
    const char* expect[] = {"USB", "Rendezvous", "PWL_LPR", "PWL_LPRV6"};
    // Exactly fits the longest name, the ten letters of "Rendezvous" and the terminator.
    char name[11];
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(DVK_IOMListGetName(list, i, name), 0);
        EXPECT_STREQ(name, expect[i]);
    }
    // Valid indexes are 0 to 3. A null list, by contrast, is no error for the count and gives 0.
    EXPECT_EQ(DVK_IOMListGetName(list, 4, name), kDVKBadParameter);
    EXPECT_EQ(DVK_IOMListCreate(nullptr), kDVKBadParameter);
    EXPECT_EQ(DVK_IOMListGetCount(nullptr), 0u);
    DVK_IOMListDispose(list);
}

} // namespace

// The printer search: the print-queue and model tests, the archives it reads
// and writes, and whole searches over a scripted queue list and simulated
// printers.

#include "search_sim.h"

#include "archive/keyed_archive.h"

#include <gtest/gtest.h>

using namespace pontrel;
using namespace pontrel::test;

namespace {

// Taken apart as a 7-character maker prefix "Orvane ", the device name "Lmx Model A" and the
// 6-character ending "(CUPS)".
constexpr const char kQueueExample[] = "Orvane Lmx Model A(CUPS)";

class Search : public ::testing::Test {
protected:
    // Replaces the real queue list with queues_, and sets the USB pause to zero so searches do not
    // wait. The ASSERT keeps the test body from running without a controller.
    void SetUp() override {
        dvk_ = DVKController::create();
        ASSERT_TRUE(dvk_);
        dvk_->setOpenRetryPause(std::chrono::milliseconds(10));
        printerSearchSettings().usbQueuePause = std::chrono::milliseconds(0);
        printerSearchSettings().queueSource = [this](std::vector<PrintQueue>* out) {
            // Counting the reads lets a test show that a request was turned down before the queue
            // list was even asked for.
            ++queueReads_;
            *out = queues_;
            return true;
        };
    }
    // The queue source installed by SetUp captures `this`, so it must be dropped before the
    // fixture is destroyed; otherwise a later search would call into a dead object.
    void TearDown() override { printerSearchSettings() = PrinterSearchSettings{}; }

    // Tests that do not look at the skip flag leave it out, and a local takes the value, so the
    // search still gets a valid pointer.
    std::vector<std::string> run(const s_searchInfo& info, uint8_t* skip = nullptr) {
        uint8_t ignored = 9;
        PrinterSearch search;
        return describeAll(search.search(info, *dvk_, skip ? skip : &ignored));
    }

    std::unique_ptr<DVKController> dvk_;
    // Copied out at the moment of the search, so a test fills it before calling run().
    std::vector<PrintQueue> queues_;
    int queueReads_ = 0;
};

} // namespace

TEST(QueueTests, MakeAndModelSupportAndURIs) {
    // Which make-and-model is the maker's is the print queues' rule
    // (platform); here only the device name cut from it.
    struct Case {
        std::string text;
        std::string model;
    } cases[] = {
        {kQueueExample, "Lmx Model A"},
        {"Orvane Lmx(CUPS)", "Lmx"},
        {"Other Lmx Model A(CUPS)", "mx Model A"}, // cut by length, not compared
        {"Orvane Lmx Model A", "Lmx M"},
        {"Orv", ""},
        {"", ""},
        {"(CUPS)", ""},
    };
    // The name is what remains after dropping 7 characters in front and 6 at the end. "Orvane Lmx
    // Model A" has 18 characters and no "(CUPS)", so its last 6 are lost all the same and "Lmx M"
    // is left. Texts too short for both cuts give an empty name.
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterSearch::driverDeviceName(c.text), c.model) << c.text;
    }

    // The empty entry must not match: if it did, the rows expected to be unsupported would come
    // out true.
    const std::vector<std::string> list{"Lmx Model A", "", "Model C"};
    // An entry may match later in the text, as "Model C" does in "Orvane Lmx Model C", but not as
    // the start of a longer name: "Lmx Model A" does not cover "Lmx Model AB". Text after "(CUPS)"
    // does no harm.
    struct Support {
        std::string text;
        bool supported;
    } support[] = {{kQueueExample, true},
                   {"Orvane Lmx Model A(CUPS) extra", true},
                   {"Orvane Lmx Model AB(CUPS)", false},
                   {"Orvane Lmx Model C", true},
                   {"Lmx Model A (192.168.1.20)", false},
                   {"", false}};
    for (const auto& s : support) {
        EXPECT_EQ(PrinterSearch::isSupportPrinter(&s.text, &list), s.supported) << s.text;
    }
    const std::string text = kQueueExample;
    // A missing text or a missing list counts as unsupported rather than as an error.
    EXPECT_FALSE(PrinterSearch::isSupportPrinter(nullptr, &list));
    EXPECT_FALSE(PrinterSearch::isSupportPrinter(&text, nullptr));

    for (const char* uri :
         {"usb://Orvane/Lmx%20Model%20A?serial=123", "lpd://10.0.0.1/",
          "dnssd://x._printer._tcp.local./", "mdns://x/", "volqbe://x/?ip", "firewire://x"}) {
        EXPECT_TRUE(PrinterSearch::isSupportURI(uri)) << uri;
    }
    // Schemes are compared with case, so "USB" is refused, and "usb" without a colon is not a URI
    // with that scheme.
    for (const char* uri :
         {"ipp://10.0.0.1/", "file:///dev/null", "socket://x", "USB://x", "usb"}) {
        EXPECT_FALSE(PrinterSearch::isSupportURI(uri)) << uri;
    }
}

TEST(QueueTests, AddressFromPrinterNameAndKindNames) {
    // The address is what stands between the last pair of parentheses, so "(x)" is passed over in
    // the second row. A missing or reversed pair gives no address, while "()" gives an empty one;
    // the optional keeps these two results apart.
    struct Case {
        const char* name;
        std::optional<std::string> address;
    } cases[] = {{"Model A (192.168.1.20)", "192.168.1.20"},
                 {"Model (x) B (10.0.0.1)", "10.0.0.1"},
                 {"Model A", std::nullopt},
                 {"Model A (192.168.1.20", std::nullopt},
                 {"Model A )192.168.1.20(", std::nullopt},
                 {"()", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(PrinterSearch::ipAddressFromPrinerName(c.name), c.address) << c.name;
    }
    EXPECT_EQ(PrinterSearch::IOMTypeName(1), "System_Installed");
    EXPECT_EQ(PrinterSearch::IOMTypeName(2), "IPv4");
    EXPECT_EQ(PrinterSearch::IOMTypeName(4), "Bonjour");
    EXPECT_EQ(PrinterSearch::IOMTypeName(5), "USB");
    // Kind 3 has no name and yields an empty text; a search request with range 3 likewise finds
    // nothing.
    EXPECT_EQ(PrinterSearch::IOMTypeName(3), "");
}

TEST(SearchArchives, SupportListRoundTripAndStrictDecoding) {
    auto bytes = supportList({"Lmx Model A", "Lmx Model B"});
    EXPECT_EQ(unarchiveSupportList(bytes.data(), bytes.size()),
              (std::vector<std::string>{"Lmx Model A", "Lmx Model B"}));

    // Archives a console must refuse: another root class, values of other kinds.
    auto archiveOf = [](const orv::pl::Array& items) {
        std::vector<uint8_t> out;
        EXPECT_TRUE(orv::archive::archiveArray(items, &out));
        return out;
    };
    // A dictionary whose value is Data, where the search result holds texts and booleans.
    auto withData = orv::pl::make<orv::pl::Array>();
    auto d = orv::pl::make<orv::pl::Dictionary>();
    d->set("model_name", orv::pl::data("x", 1));
    withData->append(d);
    // An archived object of a class of its own in place of a dictionary.
    auto withObject = orv::pl::make<orv::pl::Array>();
    withObject->append(orv::archive::makeObject("OrvaneArray"));
    auto notDictionaries = orv::pl::make<orv::pl::Array>();
    notDictionaries->append(orv::pl::str("text"));
    // A dictionary is accepted as an item, but not with another container as one of its values.
    auto nested = orv::pl::make<orv::pl::Array>();
    auto inner = orv::pl::make<orv::pl::Dictionary>();
    inner->set("a", orv::pl::make<orv::pl::Array>());
    nested->append(inner);
    // Well formed as an archive, but its root is not the array the decoder expects.
    auto otherRoot = orv::archive::makeObject("SomethingElse");
    std::vector<uint8_t> otherRootBytes;
    ASSERT_TRUE(orv::archive::archive(*otherRoot, &otherRootBytes));
    // Begins like a binary property list, so it gets past a check of the first bytes and has to
    // fail in the parsing itself.
    const std::string garbage = "bplist00 not really";
    std::vector<std::vector<uint8_t>> refused = {
        archiveOf(*withData),
        archiveOf(*withObject),
        archiveOf(*notDictionaries),
        archiveOf(*nested),
        otherRootBytes,
        std::vector<uint8_t>(garbage.begin(), garbage.end()),
        {}};
    // The index is printed on failure and tells which entry of `refused` was accepted.
    for (size_t i = 0; i < refused.size(); ++i) {
        EXPECT_FALSE(unarchiveSearchResult(refused[i].data(), refused[i].size())) << i;
    }
    // Reading starts one byte in, so the data no longer opens with its header and the support-list
    // decoder must refuse it as well.
    EXPECT_FALSE(unarchiveSupportList(refused[2].data() + 1, refused[2].size() - 1));
    // One wrong element spoils the whole list; the valid name in front of it is not returned on
    // its own.
    auto mixed = orv::pl::make<orv::pl::Array>();
    mixed->append(orv::pl::str("Lmx Model A"));
    mixed->append(orv::pl::num(3));
    auto mixedBytes = archiveOf(*mixed);
    EXPECT_FALSE(unarchiveSupportList(mixedBytes.data(), mixedBytes.size()));
}

TEST_F(Search, PrintQueuesAreFilteredAndOneOddQueueEndsNothing) {
    // Only the second queue passes. The others fail on one point each: a model too short, another
    // maker, the remote flag set or absent, the ipp scheme, a missing model or URI, or an
    // unsupported model. The short one stands first, so a search that stopped there would lose the
    // good queue.
    queues_ = {
        {"Orvane_Short", std::string("Orv"), false, std::string("usb://x/y")},
        {"Orvane_Lmx_Model_A", std::string(kQueueExample), false,
         std::string("usb://Orvane/Lmx%20Model%20A?serial=123")},
        {"Other_Maker", std::string("Other Lmx Model A(CUPS)"), false, std::string("usb://a/b")},
        {"Remote_Queue", std::string(kQueueExample), true, std::string("usb://a/b")},
        {"Ipp_Queue", std::string(kQueueExample), false, std::string("ipp://10.0.0.1/")},
        {"No_Flag", std::string(kQueueExample), std::nullopt, std::string("usb://a/b")},
        {"No_Model", std::nullopt, false, std::string("usb://a/b")},
        {"No_URI", std::string(kQueueExample), false, std::nullopt},
        {"Unsupported", std::string("Orvane Lmx Model Z(CUPS)"), false, std::string("usb://a/b")},
    };
    // The request leaves the connect flag off, so no printer is contacted: the serial stays empty
    // and the unit 0.
    const auto list = supportList({"Lmx Model A"});
    EXPECT_EQ(run(request(kSearchKindSystemInstalled, list)),
              (std::vector<std::string>{"Orvane_Lmx_Model_A|usb://Orvane/Lmx%20Model%20A?serial="
                                        "123|System_Installed|Lmx Model A||0"}));
}

TEST_F(Search, WithoutASupportedListOrSourceNothingIsSearched) {
    // This queue would be found by a valid request, so an empty result below comes from the
    // request and not from the queue.
    queues_ = {{"Q", std::string(kQueueExample), false, std::string("usb://a/b")}};
    const std::string junk = "junk";
    const std::vector<uint8_t> bad(junk.begin(), junk.end());
    const auto list = supportList({"Lmx Model A"}); // outlives the requests that point at it
    // The four requests cover no list at all, a list that cannot be decoded, and two ranges
    // outside the known kinds with a good list.
    for (const auto& info :
         {request(kSearchRangeDefault, {}), request(kSearchKindSystemInstalled, bad),
          request(3, list), request(7, list)}) {
        EXPECT_EQ(run(info), std::vector<std::string>{});
    }
    // Stays 0 because the list and the range are checked before the queue source is called.
    EXPECT_EQ(queueReads_, 0);
    // A pointer with length 0 is no list either.
    auto info = request(kSearchKindSystemInstalled, list);
    info.supportedListLength = 0;
    EXPECT_EQ(run(info), std::vector<std::string>{});
    EXPECT_EQ(queueReads_, 0);
}

TEST_F(Search, QueuesThenTypedIPv4PrintersWithWhatThePrintersSay) {
    // The last argument is the unit state the printer reports: 0 here shows up as unit 1 in the
    // result, while 2 for the typed printer shows up as 0.
    auto queued = startSearchPrinter(3, "Orvane Lmx Model A", "SN-0003", 0);
    auto typed = startSearchPrinter(4, "Orvane Lmx Model A", "SN-0004", 2);
    const std::string queuedAddress = orv::test::loopbackAddress(3);
    const std::string typedAddress = orv::test::loopbackAddress(4);
    // The queue points at the first simulated printer, so its serial SN-0003 can only appear when
    // the search really connects there.
    queues_ = {{"Lab_Queue", std::string(kQueueExample), false, "lpd://" + queuedAddress + "/"}};
    // A queue reports its serial only with the connect flag, but a typed address is asked in
    // either case, since the printer itself has to say what model it is. A typed result also has
    // no friendly name, hence the "-", and carries the model as the printer gives it, with the
    // maker in front.
    const auto list = supportList({"Lmx Model A"});

    // Connect flag: the queue's serial and unit come from its printer.
    EXPECT_EQ(run(request(kSearchKindSystemInstalled, list, true)),
              (std::vector<std::string>{"Lab_Queue|lpd://" + queuedAddress +
                                        "/|System_Installed|Lmx Model A|SN-0003|1"}));

    // Range 0 (USB finds nothing here): queues first, then the typed address.
    EXPECT_EQ(run(request(kSearchRangeDefault, list, false, typedAddress)),
              (std::vector<std::string>{
                  "Lab_Queue|lpd://" + queuedAddress + "/|System_Installed|Lmx Model A||0",
                  "-|" + typedAddress + "|IPv4|Orvane Lmx Model A|SN-0004|0"}));

    // A printer whose model is not supported is left out.
    EXPECT_EQ(run(request(kSearchKindIPv4, supportList({"Model Z"}), false, typedAddress)),
              std::vector<std::string>{});
}

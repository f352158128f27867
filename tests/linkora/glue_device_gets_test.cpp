// Getters for firmware, units, inks, custom media and trays against the
// simulated printer: the value layouts, the tray matching rule, and values
// whose counts or lengths claim more than they hold.

#include "DVKCore/lib_hrmpGlue.h"
#include "sim_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
using printersim::PrinterConfig;
using printersim::SimPrinter;

namespace {

// A Pascal string.
Bytes pascal(const std::string& s) {
    // One byte more than the text, for the length in front: "Roll2" becomes 5 followed by its five
    // letters. The length has to fit that byte, so texts may have at most 255 characters.
    Bytes b(s.size() + 1);
    b[0] = uint8_t(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

// Concatenates byte runs.
Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::string str(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Reads n words in the machine's own byte order without checking the block's size, so call it only
// after the getter's count has been checked against n.
std::vector<uint32_t> words(Pwl_Mem_Handle h, size_t n) {
    const auto* w = reinterpret_cast<const uint32_t*>(h->block);
    return std::vector<uint32_t>(w, w + n);
}

class DeviceGets : public ::testing::Test {
protected:
    // Tests call this themselves, because the configuration must be complete before the printer
    // starts. Its assertions only leave this function, hence the ASSERT_NO_FATAL_FAILURE around
    // each call. The address in c is overwritten from the host number, and the printer has to be
    // listening before the session opens.
    void open(int host, PrinterConfig c = {}) {
        c.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(c);
        ASSERT_TRUE(printer_->start());
        uri_ = "net:" + c.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
    }
    void TearDown() override {
        // The session was opened over the transport, so it is closed before the transport is
        // destroyed.
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
        for (auto h : {a_, b_, c_}) {
            Pwl_Mem_DisposeHandle(h);
        }
    }
    std::unique_ptr<SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
    // The fixture owns these handles and tests only lend them to getters. They start at 4 bytes,
    // too few for six words (24 bytes), so a getter has to enlarge them; fetch the block pointer
    // again after each call.
    Pwl_Mem_Handle a_ = Pwl_Mem_NewHandle(4), b_ = Pwl_Mem_NewHandle(4), c_ = Pwl_Mem_NewHandle(4);
};

} // namespace

TEST_F(DeviceGets, ColorantsFillLevelsPresenceAndPairs) {
    PrinterConfig c;
    // A count of 3, then three-byte entries that open with the colorant number and its level: 1 at
    // 45, 7 at 80, 30 at 10. The pairs keep the printer's numbers, while the level array has its
    // own index, so number 7 lands in level[2].
    c.model.attributes[601][2157] = {3, 1, 45, 0, 7, 80, 0, 30, 10, 0};
    ASSERT_NO_FATAL_FAILURE(open(2, c));
    GlueColorantInfo info;
    info.pairs = a_;
    ASSERT_EQ(glue_hrmpGetMarkerColorantInfo(session_, &info), 0);
    EXPECT_EQ(info.level[0], 45); // black
    EXPECT_EQ(info.level[2], 80); // cyan
    EXPECT_EQ(info.presence[0], 3);
    EXPECT_EQ(info.presence[3], 128);
    // Counts words, not pairs: three colorants give 6.
    ASSERT_EQ(info.pairCount, 6u);
    EXPECT_EQ(words(a_, 6), (std::vector<uint32_t>{1, 45, 7, 80, 30, 10}));

    // A count beyond the value: only the whole entries are read.
    printer_->withModel([](printersim::PrinterModel& m) {
        // Changes the running printer, so the next get has to fetch the value anew. Of the 200
        // entries claimed, only 9, 33, 0 is whole; the lone 8 is dropped and one pair, two words,
        // remains. The getters that refuse such a count are tested further down.
        m.config().attributes[601][2157] = {200, 9, 33, 0, 8};
    });
    ASSERT_EQ(glue_hrmpGetMarkerColorantInfo(session_, &info), 0);
    EXPECT_EQ(info.level[4], 33); // yellow
    EXPECT_EQ(info.pairCount, 2u);
}

TEST_F(DeviceGets, FirmwareTakesTheFirstMainEntryAndTheFlagFromAnywhere) {
    // Builds one list entry: the kind, a 16-bit number fixed at 9, the name, then three 16-bit
    // numbers with the high byte first.
    auto entry = [](uint8_t kind, const std::string& name, uint16_t b, uint16_t c, uint16_t d) {
        return join({{kind, 0, 9},
                     pascal(name),
                     {uint8_t(b >> 8), uint8_t(b), uint8_t(c >> 8), uint8_t(c), uint8_t(d >> 8),
                      uint8_t(d)}});
    };
    PrinterConfig c;
    // Kind 4 marks a main entry. BOOT stands before the first one and SECOND after it, so neither
    // the first entry nor the last match would pass. The kind 7 entry comes last, where a scan
    // that stopped at MAIN would not see it.
    c.model.attributes[101][1050] = join({{0, 4},
                                          entry(5, "BOOT", 9, 9, 9),
                                          entry(4, "MAIN", 1, 0x8001, 3),
                                          entry(4, "SECOND", 7, 7, 7),
                                          entry(7, "X", 0, 0, 0)});
    ASSERT_NO_FATAL_FAILURE(open(3, c));
    uint16_t word = 0, b = 0, vc = 0, d = 0;
    uint8_t name[33] = {}, flag = 0;
    ASSERT_EQ(glue_hrmpGetFirmMainVersion(session_, &word, name, &b, &vc, &d, &flag), 0);
    EXPECT_EQ(word, 9);
    EXPECT_EQ(str(name), "MAIN");
    // The top bit is set, so a signed reading or swapped bytes would show.
    EXPECT_EQ(vc, 0x8001);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(flag, 1);

    // Two entries announced, one and a half present: refused, defaults.
    printer_->withModel([&](printersim::PrinterModel& m) {
        // The first entry is whole and would do as an answer, but the second breaks off after two
        // bytes, and that spoils the whole list. The outputs still hold the earlier results, so
        // the defaults checked below must have been written by this call.
        Bytes cut = join({{0, 2}, entry(4, "MAIN", 1, 2, 3), {4, 0}});
        m.config().attributes[101][1050] = cut;
    });
    EXPECT_EQ(glue_hrmpGetFirmMainVersion(session_, &word, name, &b, &vc, &d, &flag), 2);
    EXPECT_EQ(word, 3);
    EXPECT_EQ(vc, 0);
    EXPECT_EQ(name[0], 0);
}

TEST_F(DeviceGets, OptionalUnitsAndTheFontPrefix) {
    // One entry each (the unit list is read with a 16-byte stride plus the
    // name): font, then disk with state 4, memory with a size.
    auto unit = [](uint8_t kind, const std::string& name, Bytes tail) {
        // The leading 0, 1 is the 16-bit count. An entry is then 1 + 2 + 1 + 12 = 16 bytes plus
        // the letters of its name, so each tail has to be 12 bytes long.
        return join({{0, 1, kind, 0, 0}, pascal(name), tail});
    };
    // The prefix is dropped only with its colon: "QUSM:Gothic" gives "Gothic", "QUSMxGothic" stays
    // whole. The memory size ends the tail with the high byte first, so 0x10, 0 reads as 0x1000.
    const struct {
        Bytes value;
        std::string font;
        uint8_t fontPresent, diskPresent, memoryPresent;
        uint64_t memorySize;
    } rows[] = {
        {unit(1, "QUSM:Gothic", Bytes(12, 0)), "Gothic", 1, 0, 0, 0},
        {unit(1, "QUSMxGothic", Bytes(12, 0)), "QUSMxGothic", 1, 0, 0, 0},
        {unit(3, "HDD", {0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0}), "", 0, 1, 0, 0},
        {unit(2, "RAM", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}), "", 0, 0, 1, 0x1000},
    };
    ASSERT_NO_FATAL_FAILURE(open(4));
    for (const auto& r : rows) {
        printer_->withModel(
            [&](printersim::PrinterModel& m) { m.config().attributes[101][1016] = r.value; });
        // The flags start at 9 and the names uninitialized, so a unit that is missing from the
        // list must be written as 0 or an empty name.
        uint8_t disk = 9, memory = 9, font = 9, card = 9, fontName[33], cardName[33];
        uint64_t diskState = 9, memorySize = 9;
        ASSERT_EQ(glue_hrmpGetOptionalUnitsSupport(session_, &disk, &diskState, &memory,
                                                   &memorySize, &font, fontName, &card, cardName),
                  0);
        EXPECT_EQ(str(fontName), r.font);
        EXPECT_EQ(font, r.fontPresent);
        EXPECT_EQ(disk, r.diskPresent);
        EXPECT_EQ(memory, r.memoryPresent);
        EXPECT_EQ(memorySize, r.memorySize);
        EXPECT_EQ(card, 0);
        // No spectrophotometer listed: 2.
        uint64_t state = 0;
        ASSERT_EQ(glue_hrmpGetSpectrophotometer(session_, &state), 0);
        EXPECT_EQ(state, 2u);
    }
}

TEST_F(DeviceGets, TraysTheirFieldsAndTheMatchingRule) {
    PrinterConfig c;
    std::string longName(40, 'N');
    // Tray 1: a 40-character name and twelve aliases; tray 2 plain.
    c.model.attributes[601][2150] =
        join({{2, 1, 0, 0},
              pascal(longName),
              {5, 12, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 4, 0, 0, 0, 1},
              {2, 0, 0},
              pascal("Roll2"),
              {5, 1, 202, 1, 0, 0, 0, 50}});
    // Media state: tray 2 first, then tray 1; extended state: an entry for a
    // tray nobody has, then tray 1 (never applied).
    Bytes media2 = {2, 0, 7, 0, 1, 3, 0, 0, 0x17, 0xD0, 0, 0, 0, 0, 0, 2, 60, 0};
    Bytes media1 = {1, 0, 8, 0, 1, 2, 0, 0, 0x11, 0xD0, 0, 0, 0, 0, 0, 1, 70, 0};
    c.model.attributes[601][2152] = join({{0}, media2, media1});
    // After the leading 0 come five-byte entries, the first for tray 9 and the second for tray 1.
    c.model.attributes[601][2216] = {0, 9, 1, 1, 0, 0x12, 1, 1, 1, 0, 0x13};
    ASSERT_NO_FATAL_FAILURE(open(5, c));
    Pwl_Mem_Handle list = a_;
    uint64_t count = 0;
    ASSERT_EQ(glue_hrmpGetInputTrayList(session_, list, &count), 0);
    ASSERT_EQ(count, 2u);
    GlueTrayRecord t1, t2;
    // The index is the position in the list, counted from 0, not the tray number: index 0 is tray
    // 1.
    ASSERT_EQ(glue_hrmpGetInputTrayInfo(session_, list, 0, &t1), 0);
    ASSERT_EQ(glue_hrmpGetInputTrayInfo(session_, list, 1, &t2), 0);
    // The record keeps 32 of the 40 characters, but the reader must still step over all 40 to find
    // the type.
    EXPECT_EQ(str(t1.trayName), std::string(32, 'N'));
    EXPECT_EQ(t1.trayType, 5);
    EXPECT_EQ(t1.trayAlias[0], 10);
    EXPECT_EQ(t1.trayAlias[9], 19);
    // Aliases 20 and 21 have to be skipped although alias 9 is already 19; stopping after ten
    // would read 20 as the orientation.
    EXPECT_EQ(t1.trayOrientation, 4);
    EXPECT_EQ(t1.trayMaxCountCapacity, 1u);
    EXPECT_EQ(str(t2.trayName), "Roll2");
    EXPECT_EQ(t2.trayMaxCountCapacity, 50u);
    EXPECT_EQ(t2.trayAlias[1], 0x65); // default
    // Media state applied by tray number, whatever the order.
    EXPECT_EQ(t1.mediumType, 8);
    EXPECT_EQ(t1.mediumSizeWidth, 0x11D0u);
    EXPECT_EQ(t1.mediumLinger, 70);
    EXPECT_EQ(t2.mediumType, 7);
    EXPECT_EQ(t2.mediumOrientation, 2);
    // The unmatched extended entry stops the rest: defaults stay.
    EXPECT_EQ(t1.isMediumEx, 0);
    EXPECT_EQ(t1.mediumTypeEx, 1);

    GlueTrayRecord wrongSize;
    // The record states its own size. Those above are accepted as constructed, and one that claims
    // 4 bytes is turned away.
    wrongSize.recordSize = 4;
    EXPECT_EQ(glue_hrmpGetInputTrayInfo(session_, list, 2, &t1), 15850);
    EXPECT_EQ(glue_hrmpGetInputTrayInfo(session_, list, 0, &wrongSize), 15850);

    // A tray list whose entries run past the value is refused.
    printer_->withModel([](printersim::PrinterModel& m) {
        // The name claims 40 characters and two follow. The count, 2 from the earlier call, must
        // fall back to 0.
        m.config().attributes[601][2150] = {3, 1, 0, 0, 40, 'A', 'B'};
    });
    EXPECT_EQ(glue_hrmpGetInputTrayList(session_, list, &count), 2);
    EXPECT_EQ(count, 0u);
}

TEST_F(DeviceGets, PrinterWithoutTraySupportHasNoTrays) {
    PrinterConfig c;
    // One supported attribute is listed: 0x08, 0x68 is 0x0868, or 2152. The tray list, 2150, is
    // missing, which counts as success with no trays rather than as an error.
    c.model.attributes[601][111] = {0, 0, 0, 1, 0x08, 0x68, 1}; // 2152 only
    ASSERT_NO_FATAL_FAILURE(open(6, c));
    uint64_t count = 9;
    EXPECT_EQ(glue_hrmpGetInputTrayList(session_, a_, &count), 0);
    EXPECT_EQ(count, 0u);
    // A fourth request would mean that the tray list was asked for in spite of the support list.
    EXPECT_EQ(printer_->requests(102).size(), 3u); // open (2) and the support list
}

TEST_F(DeviceGets, CountsBeyondTheValueAreRefused) {
    PrinterConfig c;
    // Claims 200 numbers and holds one. Unlike the colorant levels, nothing is salvaged: the call
    // fails and the count is set to 0.
    c.model.attributes[101][132] = {200, 0, 0, 0, 1};
    ASSERT_NO_FATAL_FAILURE(open(7, c));
    int32_t count = 9;
    EXPECT_EQ(glue_hrmpGetAccountResourceCount(session_, a_, &count), 2);
    EXPECT_EQ(count, 0);
    printer_->withModel([](printersim::PrinterModel& m) {
        // Each number takes four bytes with the high byte first, and the handle receives them as
        // native words.
        m.config().attributes[101][132] = {2, 0, 0, 0, 1, 0, 0, 0, 7};
    });
    ASSERT_EQ(glue_hrmpGetAccountResourceCount(session_, a_, &count), 0);
    EXPECT_EQ(words(a_, 2), (std::vector<uint32_t>{1, 7}));

    // Custom media: the default printer's five items, then a reply that
    // claims 255 entries in three bytes.
    ASSERT_EQ(glue_hrmpGetWQDCustomMediaInfo(session_, 0x9999, a_, b_, c_, &count), 0);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(words(a_, 5), (std::vector<uint32_t>{1, 2, 3, 4, 6}));
    EXPECT_EQ(words(c_, 5), (std::vector<uint32_t>{3, 5, 0, 1, 30}));
    auto sent = printer_->requests(29).back();
    // The request has to end with the medium number, high byte first, and one zero byte, with
    // nothing after it.
    EXPECT_EQ(Bytes(sent.begin() + 26, sent.end()), (Bytes{0x99, 0x99, 0}));
    // Scripted because the length has to be wrong in the reply itself: 0x99, 0x99 echoes the
    // medium asked for, 255 is the entry count, and only 1, 0, 3 follow.
    printer_->setScriptedReply(
        {29,
         {0, 0, 2, 0x59, 0x40, 0x25},
         {{1, false, {0, 0, 2, 0x59, 0x40, 0x25, 0x99, 0x99, 255, 1, 0, 3}}}});
    EXPECT_EQ(glue_hrmpGetWQDCustomMediaInfo(session_, 0x9999, a_, b_, c_, &count), 2);
    EXPECT_EQ(count, 0);

    // Marker information: a data length beyond the value.
    printer_->withModel([](printersim::PrinterModel& m) {
        // Only three bytes are left after the name, so the data length announced there cannot be
        // met, and the length of 9 set below must come back as 0.
        m.config().attributes[601][2132] = join({{1, 0, 0}, pascal("Head"), {8, 50, 1}});
    });
    uint32_t a = 9, b = 9;
    int32_t length = 9;
    uint8_t name[33], data[255];
    EXPECT_EQ(glue_hrmpGetMarkerInfo(session_, &a, name, &b, &length, data), 2);
    EXPECT_EQ(length, 0);
}

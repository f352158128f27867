// The administration get dispatcher against the simulated printer: the
// frame (order, no packet when nothing needs the printer), the printer
// status with its fallbacks and the job detail-code fold, and the device,
// media and consumables groups read through get tickets.

#include "DVKCore/AdminDispatch.h"
#include "DVKCore/AdminGetGroups.h"
#include "sim_fixture.h"
#include "tavowrapper/tavowrapperPrivate.h"

#include <string>
#include <vector>

using printersim::PrinterConfig;
using printersim::PrinterModel;
using printersim::SimPrinter;

namespace {

// A ticket released at the end of the scope.
struct Ticket {
    // Owned by this struct, which disposes it at scope end. Pass a Ticket by reference or through
    // its pointer: a copy would hold the same handle and both destructors would dispose it.
    TktLibTicket* t = nullptr;
    Ticket() { TktLibCreateTicket(&t); }
    ~Ticket() { TktLibDisposeTicket(t); }
    // Lets a Ticket stand wherever the library takes a ticket pointer. Member calls such as size()
    // still have to go through t, since a conversion does not serve the arrow operator.
    operator TktLibTicket*() const { return t; }
};

// The text of a C-string answer.
std::string text(TktLibTicket* t, const char* key) {
    TktLibData* d = nullptr;
    // An absent key and a failed read both end here, so a test sees a readable mismatch and not a
    // null pointer.
    if (TktLibGetCFData(t, key, &d) != kTktLibNoErr) {
        return "<absent>";
    }
    // Copies by range and not as a C string, so zero bytes inside the data survive. The size check
    // on the media table depends on this.
    return std::string(d->vector().begin(), d->vector().end());
}

// A number answer, or a marker when absent.
int64_t number(TktLibTicket* t, const char* key) {
    int32_t v = 0;
    // INT64_MIN lies outside the 32-bit range, so no answer that was read can be mistaken for the
    // marker. The conditional widens v to 64 bits.
    return TktLibGetSInt32(t, key, &v) == kTktLibNoErr ? v : INT64_MIN;
}

// The Boolean string of an answer.
std::string boolean(TktLibTicket* t, const char* key) {
    // Boolean answers are stored as strings, because they also carry values such as "FAILURE" and
    // "UNKNOWN". A value of another type reads as "<absent>" too.
    const auto* s = orv::pl::as<orv::pl::String>(t->get(key));
    return s ? s->value() : "<absent>";
}

// The numbers of an array answer.
std::vector<int64_t> numbers(TktLibTicket* t, const char* key) {
    std::vector<int64_t> out;
    // An absent key, a value that is no array and an empty array all give an empty vector. A test
    // that must tell them apart has to fetch the array itself.
    if (const auto* a = orv::pl::as<orv::pl::Array>(t->get(key))) {
        for (const auto& item : a->items()) {
            const auto* n = orv::pl::as<orv::pl::Integer>(item.get());
            // An item that is no integer keeps its place as INT64_MIN, so the positions of the
            // others do not shift.
            out.push_back(n ? n->value() : INT64_MIN);
        }
    }
    return out;
}

// The texts of an array answer: data values, strings (text or Boolean).
std::vector<std::string> texts(TktLibTicket* t, const char* key) {
    std::vector<std::string> out;
    if (const auto* a = orv::pl::as<orv::pl::Array>(t->get(key))) {
        // Strings come back in single quotes and data values bare, so an expected value also pins
        // the item's type: "'true'" is a string, "Roll1" is data. Items of other types are left
        // out.
        for (const auto& item : a->items()) {
            if (const auto* d = orv::pl::as<orv::pl::Data>(item.get())) {
                out.emplace_back(d->vector().begin(), d->vector().end());
            } else if (const auto* str = orv::pl::as<orv::pl::String>(item.get())) {
                out.push_back("'" + str->value() + "'");
            }
        }
    }
    return out;
}

// A support list value: two bytes, u16 count, {u16 number, u8 flag 1}.
std::vector<uint8_t> supportList(std::vector<uint16_t> supported) {
    // The high byte of the count is fixed at 0, so the list may hold up to 255 numbers.
    std::vector<uint8_t> v = {0, 0, 0, uint8_t(supported.size())};
    for (uint16_t n : supported) {
        // High byte first, then the flag. For {4, 279} the whole value is 0, 0, 0, 2, then 0, 4,
        // 1, then 1, 23, 1, as 279 is 0x0117.
        v.insert(v.end(), {uint8_t(n >> 8), uint8_t(n), 1});
    }
    return v;
}

// Gives a test its own simulated printer, a transport to it and a management session over that
// transport. A test calls open() first, wrapped in ASSERT_NO_FATAL_FAILURE because an ASSERT
// inside a helper leaves just the helper, and then drives AdminGetInfo with session_. TearDown()
// releases the session before the transport it runs on, and the printer goes last, with the
// fixture's members.
class AdminGet : public ::testing::Test {
protected:
    // Starts a printer on loopback host `host` and opens a session to it.
    void open(int host, PrinterConfig config = {}) {
        // The config is a by-value copy, so the address can be filled in here. The tests in this
        // fixture use different host numbers, 2 to 10, which keeps their printers on separate
        // addresses.
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        ASSERT_TRUE(printer_->start());
        uri_ = "net:" + config.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
        // Drops whatever opening the session put in the log, so requestsSeen() starts from zero
        // for the test's own calls.
        printer_->clearEvents();
    }
    void TearDown() override {
        // A test may have hung job entries from its own stack on the session. If it returned early
        // they are gone by now, so the pointer is cleared before the close can meet it.
        if (session_) {
            session_->jobList = nullptr;
        }
        // The session comes first because it was opened over the transport. Both calls also run
        // when open() stopped halfway.
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
    }
    // Requests sent to the printer since open() or the last clear.
    size_t requestsSeen() const {
        size_t n = 0;
        for (const auto& e : printer_->events()) {
            // The comparison adds 1 for a request and 0 for another kind of event.
            n += e.kind == printersim::SimEvent::Kind::Request;
        }
        return n;
    }
    std::unique_ptr<SimPrinter> printer_;
    // Kept as a member because a test that reopens its session needs the same URI again.
    std::string uri_;
    // Owned by the fixture and not by the session: closing a session leaves it usable for the next
    // open.
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
};

} // namespace

TEST_F(AdminGet, RequestsThatNeedNoPrinterSendNothing) {
    ASSERT_NO_FATAL_FAILURE(open(2));
    Ticket request, response;
    // An empty request is valid: it succeeds and leaves the response empty.
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(response.t->size(), 0u);
    TktLibSetAttribute(request, ADMIN_KEY("ProtocolName"), kTktLibTypeCString);
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(text(response, ADMIN_KEY("ProtocolName")), "HRMPv2.0");
    EXPECT_EQ(response.t->size(), 1u);
    // "TrayCount" outside the tray list's nested ticket is no tray question.
    TktLibSetAttribute(request, ADMIN_KEY("TrayCount"), kTktLibTypeSInt32);
    // The request still holds "ProtocolName", so that answer is written again over the old one and
    // the size stays 1. A stray tray answer would make it 2.
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(response.t->size(), 1u);
    // Covers the three calls above together, so the protocol name must also come without an
    // exchange.
    EXPECT_EQ(requestsSeen(), 0u);
    // A null session and a null response are reported as parameter errors, not dereferenced.
    EXPECT_EQ(AdminGetInfo(nullptr, request, response), kCoreErrParam);
    EXPECT_EQ(AdminGetInfo(session_, request, nullptr), kCoreErrParam);
}

TEST_F(AdminGet, PrinterStatusAndTheJobDetailFold) {
    PrinterConfig config;
    // State 3, reason 1, one detail code 0x01000000, online.
    config.model.attributes[601][282] = {3, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The attribute bytes have to be in the config before this call, as the printer is built from
    // it. Later changes go through withModel().
    ASSERT_NO_FATAL_FAILURE(open(3, config));
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnline"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCode"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnline")), "true");
    // State in the upper 16 bits, reason in the lower: 3 * 65536 + 1 = 196609.
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), 196609);
    // No job list hangs on the session yet, so the printer's own code stands.
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 0x01000000);

    // The largest job detail code of the last job list wins when larger.
    GlueJobAttr second, first;
    first.detailCode = 0x03010000;
    // The second entry keeps its default detail code, so the fold has to walk a list of two and
    // still pick the first entry's 0x03010000 over the printer's 0x01000000.
    first.next = &second;
    session_->jobList = &first;
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 0x03010000);
    // The other direction of the fold: a code passed in that is larger than the list's largest,
    // 0x04000000 against 0x03010000, comes back unchanged.
    EXPECT_EQ(LocalCompareAndGetStatusCode(session_, 0x04000000), 0x04000000u);
    // The entries live on this test's stack, so the session must let go of them before they end.
    session_->jobList = nullptr;
}

TEST_F(AdminGet, StatusReadRefusedByProtocolAnswersFailure) {
    ASSERT_NO_FATAL_FAILURE(open(4));
    // Object 601 is the one whose attribute 282 carries the printer status. The printer still
    // replies, but with an error status for that object, unlike a printer that is silent.
    printer_->withModel([](PrinterModel& m) { m.config().objectStatus[601] = 5; });
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnline"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCode"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    // The refusal does not fail the call. It shows in the values alone, and the three keys have
    // different failure values.
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnline")), "FAILURE");
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 1003);
    // Answers are signed 32-bit numbers, so the expected value is cast the same way: 0x80000001
    // becomes -2147483647. Uncast it would be 2147483649 and could not match.
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), int32_t(0x80000001u));
}

TEST_F(AdminGet, StoppedPrinterAnswersFromTheSessionCache) {
    ASSERT_NO_FATAL_FAILURE(open(5));
    // Stopped after the session is open, so the session already holds a status to answer from.
    printer_->stop();
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnlineNotComm"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCodeNotComm"), kTktLibTypeSInt32);
    // Success with the printer gone shows that the two "NotComm" keys are answered without an
    // exchange.
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnlineNotComm")), "true");
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCodeNotComm")), 0x02000000);

    // A printer that does not answer: the status keys get the failure
    // values and the request ends with the time-out.
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreErrTimeout);
    // The response is filled even though the call returned an error, so a caller may find failure
    // values in it after a time-out.
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), int32_t(0x80000001u));
}

TEST_F(AdminGet, EveryDeviceGroupIsAnsweredFromThePrinter) {
    PrinterConfig config;
    // These two lists must come back below as plain number arrays under "JobAttributesSupported"
    // and "MethodsSupported", with the count and flags removed.
    config.model.attributes[501][63] = supportList({4, 279});
    config.model.attributes[501][116] = supportList({16403, 16418});
    ASSERT_NO_FATAL_FAILURE(open(6, config));
    Ticket request, response;
    // All these keys go into one request, so a single call has to serve the groups side by side. A
    // key added here needs its expected value in one of the checks further down.
    const struct {
        const char* key;
        int32_t type;
    } asked[] = {
        {ADMIN_KEY("ProtocolName"), kTktLibTypeCString},
        {ADMIN_KEY("ComponentModel"), kTktLibTypeCString},
        {ADMIN_KEY("AccountResourceCount"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("PrinterDetailCodeList"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("PlexSupport"), kTktLibTypeSInt32},
        {ADMIN_KEY("ManagerName"), kTktLibTypeCString},
        {ADMIN_KEY("ManagerTelephoneNumberByData"), kTktLibTypeData},
        {ADMIN_KEY("DeviceName"), kTktLibTypeCString},
        {ADMIN_KEY("DeviceLocationsByData"), kTktLibTypeData},
        {ADMIN_KEY("FirmVersion"), kTktLibTypeSInt32},
        {ADMIN_KEY("BlackMarkerLinger"), kTktLibTypeSInt32},
        {ADMIN_KEY("LightMagentaMarkerLinger"), kTktLibTypeSInt32},
        {ADMIN_KEY("AllMarkerLingerList"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("WasteInkLinger"), kTktLibTypeSInt32},
        {ADMIN_KEY("InkTankMaxAmount"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("PaperAmount"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("PaperAmountRollUnit2"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("StatusPrintStrings"), kTktLibTypeDataArray},
        {ADMIN_KEY("ServicePrintStrings"), kTktLibTypeDataArray},
        {ADMIN_KEY("MediaEditorInfo"), kTktLibTypeData},
        {ADMIN_KEY("MitMediaInfo"), kTktLibTypeData},
        {ADMIN_KEY("DeviceNumber"), kTktLibTypeCString},
        {ADMIN_KEY("LoadedMediaInfo"), kTktLibTypeSInt32},
        {ADMIN_KEY("SpectrophotometerState"), kTktLibTypeSInt32},
        {ADMIN_KEY("MultiSensorInfo"), kTktLibTypeData},
        {ADMIN_KEY("WQDSpectrophotometerSensor"), kTktLibTypeDataArray},
        {ADMIN_KEY("HDExist"), kTktLibTypeBoolean},
        {ADMIN_KEY("MemorySize"), kTktLibTypeSInt32},
        {ADMIN_KEY("FontName"), kTktLibTypeDataArray},
        {ADMIN_KEY("JobAttributesSupported"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("MethodsSupported"), kTktLibTypeSInt32Array},
        {ADMIN_KEY("StatusPrintStringsNoJoblog"), kTktLibTypeDataArray},
        {ADMIN_KEY("StatusPrintStringsUserNoJoblog"), kTktLibTypeDataArray},
        {ADMIN_KEY("JobLogStringsNoJoblog"), kTktLibTypeDataArray},
        {ADMIN_KEY("WQDGetUpdateAvailableState"), kTktLibTypeSInt32},
        {ADMIN_KEY("WQDcMediaHeadHeightValue"), kTktLibTypeSInt32},
        {ADMIN_KEY("WQDcMediaAdsorptionPowerAuto"), kTktLibTypeSInt32},
        {ADMIN_KEY("WQDcMediaInkDryingTimeValue"), kTktLibTypeSInt32},
        {ADMIN_KEY("WQDLoadedMediaTrayAlias"), kTktLibTypeSInt32Array},
    };
    for (const auto& a : asked) {
        // Stops at the first key that cannot be set, since a question left out would show up later
        // as a confusing absent answer.
        ASSERT_EQ(TktLibSetAttribute(request, a.key, a.type), kTktLibNoErr) << a.key;
    }
    // The tray keys sit in a ticket nested under "InputTrayList". One key is enough to ask for the
    // whole group.
    TktLibSet2ClassAttribute(request, ADMIN_KEY("InputTrayList"), ADMIN_KEY("TrayName"),
                             kTktLibTypeDataArray);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);

    // Two of these were not asked for: the codes for the manager's telephone number and the device
    // locations come along with their "ByData" keys. "FirmVersion" packs two halves: 2 * 65536 + 3
    // = 131075. Apart from the two support lists, the values rest on the simulated printer's
    // default model.
    const struct {
        const char* key;
        int64_t value;
    } wantNumbers[] = {
        {ADMIN_KEY("PlexSupport"), 1},
        {ADMIN_KEY("ManagerTelephoneNumberCode"), 3},
        {ADMIN_KEY("DeviceLocationsCode"), 3},
        {ADMIN_KEY("FirmVersion"), 131075},
        {ADMIN_KEY("BlackMarkerLinger"), 80},
        {ADMIN_KEY("LightMagentaMarkerLinger"), 25},
        {ADMIN_KEY("WasteInkLinger"), 20},
        {ADMIN_KEY("LoadedMediaInfo"), 1},
        {ADMIN_KEY("SpectrophotometerState"), 0},
        {ADMIN_KEY("MemorySize"), 512},
        {ADMIN_KEY("WQDGetUpdateAvailableState"), 2},
        {ADMIN_KEY("WQDcMediaHeadHeightValue"), 3},
        {ADMIN_KEY("WQDcMediaAdsorptionPowerAuto"), 1},
        {ADMIN_KEY("WQDcMediaInkDryingTimeValue"), 30},
    };
    for (const auto& w : wantNumbers) {
        EXPECT_EQ(number(response, w.key), w.value) << w.key;
    }
    // "FontName" is asked for as a data array but read here as one data value. The expected texts
    // are C strings, so an entry with a zero byte in it would be compared just up to that byte.
    const struct {
        const char* key;
        const char* value;
    } wantTexts[] = {
        {ADMIN_KEY("ProtocolName"), "HRMPv2.0"},
        {ADMIN_KEY("ComponentModel"), "Orvane Model A"},
        {ADMIN_KEY("ManagerName"), "Print Room Admin"},
        {ADMIN_KEY("ManagerTelephoneNumberByData"), "+1 555 0100"},
        {ADMIN_KEY("DeviceName"), "Proof Printer 1"},
        {ADMIN_KEY("DeviceLocationsByData"), "Lab 2"},
        {ADMIN_KEY("DeviceNumber"), "SN-0042"},
        {ADMIN_KEY("FontName"), "UNKNOWN"},
        {ADMIN_KEY("MediaEditorInfo"), "\x01\x02\x03\x04"},
    };
    for (const auto& w : wantTexts) {
        EXPECT_EQ(text(response, w.key), w.value) << w.key;
    }
    EXPECT_EQ(boolean(response, ADMIN_KEY("HDExist")), "true");
    // Companion keys come only with their probed key.
    EXPECT_EQ(number(response, ADMIN_KEY("DeviceNameCode")), 3);
    // The manager's comments were not asked for, so their code must stay out of the response.
    EXPECT_EQ(number(response, ADMIN_KEY("ManagerCommentsCode")), INT64_MIN);

    using N = std::vector<int64_t>;
    EXPECT_EQ(numbers(response, ADMIN_KEY("AccountResourceCount")), (N{1, 2}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("PrinterDetailCodeList")), (N{0x02000000}));
    // Pairs of a number and its level. The first, 1 and 80, agrees with "BlackMarkerLinger", and
    // 13 and 25 agree with "LightMagentaMarkerLinger" above.
    EXPECT_EQ(numbers(response, ADMIN_KEY("AllMarkerLingerList")),
              (N{1, 80, 21, 65, 7, 55, 8, 45, 9, 70, 12, 35, 13, 25, 2, 90}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("InkTankMaxAmount")).size(), 16u);
    // The middle number again holds two 16-bit halves, here 1 and 2. The second roll unit has 1
    // and 3.
    EXPECT_EQ(numbers(response, ADMIN_KEY("PaperAmount")), (N{452, 65536 + 2, 0}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("PaperAmountRollUnit2")), (N{253, 65536 + 3, 2}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("JobAttributesSupported")), (N{4, 279}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("MethodsSupported")), (N{16403, 16418}));
    // Asked for one of the three, all three are answered.
    EXPECT_EQ(numbers(response, ADMIN_KEY("WQDLoadedMediaTrayAlias")), (N{201, 202}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("WQDLoadedMediaLoadStatus")), (N{1, 1}));
    EXPECT_EQ(numbers(response, ADMIN_KEY("WQDLoadedMediaExMediumCode")), (N{0x12, 0x13}));

    using T = std::vector<std::string>;
    // The byte-order mark of the first status string is dropped.
    EXPECT_EQ(texts(response, ADMIN_KEY("StatusPrintStrings")),
              (T{"Status sheet", "Nozzle check", "Ready"}));
    EXPECT_EQ(texts(response, ADMIN_KEY("ServicePrintStrings")),
              (T{"Service sheet", "Head alignment"}));
    EXPECT_EQ(texts(response, ADMIN_KEY("WQDSpectrophotometerSensor")),
              (T{"SP-100234", "WT-5521"}));
    EXPECT_EQ(texts(response, ADMIN_KEY("JobLogStringsNoJoblog")), (T{"Job log (empty)"}));

    // The media information table: five 327-byte entries over several
    // replies, media types 0x11-0x14 and 0x21 in their first four bytes.
    std::string media = text(response, ADMIN_KEY("MitMediaInfo"));
    // Fatal on purpose: the loop below reads at fixed offsets up to 4 * 327 = 1308 and would run
    // past a shorter answer.
    ASSERT_EQ(media.size(), 5u * 327);
    std::vector<int> types;
    for (size_t i = 0; i < 5; ++i) {
        types.push_back(hrmp::getU32(reinterpret_cast<const uint8_t*>(media.data()) + 327 * i));
    }
    EXPECT_EQ(types, (std::vector<int>{0x11, 0x12, 0x13, 0x14, 0x21}));
    // A lower bound and not an exact count, because the status string lists are fetched with
    // operation 56 as well.
    EXPECT_GE(printer_->requests(56).size(), 4u);

    // The tray list: asked for one key, all twenty are answered, in the
    // request's nested ticket and the response's.
    TktLibTicket* trays = nullptr;
    ASSERT_EQ(TktLibGetTicket(response, ADMIN_KEY("InputTrayList"), &trays), kTktLibNoErr);
    TktLibTicket* asked2 = nullptr;
    ASSERT_EQ(TktLibGetTicket(request, ADMIN_KEY("InputTrayList"), &asked2), kTktLibNoErr);
    // Compares pointers: one nested ticket object sits in both the request and the response, so
    // the request's nested ticket grows from one key to twenty.
    EXPECT_EQ(trays, asked2);
    EXPECT_EQ(trays->size(), 20u);
    EXPECT_EQ(number(trays, ADMIN_KEY("TrayCount")), 2);
    // The tray arrays run in parallel, one position per tray. Position 1 is "Roll2" throughout:
    // alias 202, size 0x103, width 9144, level 40 and medium type 0x13.
    EXPECT_EQ(texts(trays, ADMIN_KEY("TrayName")), (T{"Roll1", "Roll2"}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("TrayType")), (N{5, 5}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("TrayAlias")), (N{201, 202}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("MediumSizeID")), (N{0x102, 0x103}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("MediumSizeWidth")), (N{6096, 9144}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("MediumLinger")), (N{80, 40}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("MediumTypeEx")), (N{0x12, 0x13}));
    EXPECT_EQ(texts(trays, ADMIN_KEY("IsMediumEx")), (T{"'true'", "'true'"}));
    EXPECT_EQ(numbers(trays, ADMIN_KEY("TrayExtendedMediumDetectFlag")), (N{1, 1}));
    EXPECT_EQ(texts(trays, ADMIN_KEY("TrayExtendedMediumMediumID"))[0].size(), 16u);
}

TEST_F(AdminGet, ValuesFormedFromWhatThePrinterReports) {
    PrinterConfig config;
    // A third tray, and extended media states 1, 0 and 2 for the three.
    printersim::SimTray third;
    third.number = 203;
    third.name = "Sheet";
    config.model.device.trays.push_back(third);
    // One leading byte, then five bytes per tray: its number, its state, a 1, and the medium type
    // in two bytes. The first tray reads 201, 1, 1, 0x0012. The states 1, 0 and 2 are what
    // "IsMediumEx" turns into texts below.
    config.model.attributes[601][2216] = {0, 201, 1, 1, 0, 0x12, 202, 0, 1, 0, 0, 203, 2, 1, 0, 0};
    ASSERT_NO_FATAL_FAILURE(open(7, config));
    // A count byte, then pairs of a value and a flag. Value 1 gives 1, value 2 gives 2, and values
    // 1 and 4 together give 3. A pair whose flag is 2 does not count, so {1, 1, 2} gives 0, as
    // does an empty list.
    const struct {
        std::vector<uint8_t> plex;
        int64_t want;
    } plexRows[] = {{{1, 1, 1}, 1}, {{2, 1, 1, 4, 1}, 3}, {{1, 2, 1}, 2}, {{1, 1, 2}, 0}, {{0}, 0}};
    for (const auto& r : plexRows) {
        // Changes the running printer under the same session. The answers differ from row to row,
        // so this attribute must be read anew for each request and not kept in the session.
        printer_->withModel([&](PrinterModel& m) { m.config().attributes[501][2058] = r.plex; });
        // Fresh tickets for each row, so an answer left from the row before cannot pass for this
        // one.
        Ticket request, response;
        TktLibSetAttribute(request, ADMIN_KEY("PlexSupport"), kTktLibTypeSInt32);
        ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
        EXPECT_EQ(number(response, ADMIN_KEY("PlexSupport")), r.want);
    }

    // No spectrophotometer listed: 2; a custom setting the printer does not
    // list (item 1): not answered, and no error.
    printer_->withModel([](PrinterModel& m) {
        // A list with a two-byte count of 0.
        m.config().attributes[101][1016] = {0, 0};
        // A canned reply for operation 29, chosen by the six leading request bytes, which the
        // reply repeats. Its last byte, 7, is what "WQDcMediaAdsorptionPowerValue" must answer.
        m.config().replies.push_back(
            {29,
             {0, 0, 2, 0x59, 0x40, 0x25},
             {{1, false, {0, 0, 2, 0x59, 0x40, 0x25, 0x99, 0x99, 1, 2, 1, 7}}}});
    });
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("SpectrophotometerState"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("WQDcMediaHeadHeightValue"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("WQDcMediaAdsorptionPowerValue"), kTktLibTypeSInt32);
    TktLibSet2ClassAttribute(request, ADMIN_KEY("InputTrayList"), ADMIN_KEY("TrayCount"),
                             kTktLibTypeSInt32);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(number(response, ADMIN_KEY("SpectrophotometerState")), 2);
    // Absent while the call succeeded: one setting the printer does not list leaves the other
    // answers untouched.
    EXPECT_EQ(number(response, ADMIN_KEY("WQDcMediaHeadHeightValue")), INT64_MIN);
    EXPECT_EQ(number(response, ADMIN_KEY("WQDcMediaAdsorptionPowerValue")), 7);
    TktLibTicket* trays = nullptr;
    ASSERT_EQ(TktLibGetTicket(response, ADMIN_KEY("InputTrayList"), &trays), kTktLibNoErr);
    EXPECT_EQ(trays->size(), 20u);
    // State 1 becomes "true", 0 becomes "false" and 2 becomes "UNKNOWN", in tray order.
    EXPECT_EQ(texts(trays, ADMIN_KEY("IsMediumEx")),
              (std::vector<std::string>{"'true'", "'false'", "'UNKNOWN'"}));

    // No trays and no account resources: a count of 0 and empty arrays.
    printer_->withModel([](PrinterModel& m) {
        // Both lists shrink to a single count byte of 0.
        m.config().attributes[601][2150] = {0};
        m.config().attributes[101][132] = {0};
    });
    // New tickets, because the earlier pair still holds the answers for three trays.
    Ticket empty, answered;
    TktLibSet2ClassAttribute(empty, ADMIN_KEY("InputTrayList"), ADMIN_KEY("TrayCount"),
                             kTktLibTypeSInt32);
    TktLibSetAttribute(empty, ADMIN_KEY("AccountResourceCount"), kTktLibTypeSInt32Array);
    ASSERT_EQ(AdminGetInfo(session_, empty, answered), kCoreNoErr);
    ASSERT_EQ(TktLibGetTicket(answered, ADMIN_KEY("InputTrayList"), &trays), kTktLibNoErr);
    // All twenty keys are present even with no trays, so a caller need not treat that case apart.
    // This also gives the empty check below its meaning, as texts() returns nothing for an absent
    // key too.
    EXPECT_EQ(trays->size(), 20u);
    EXPECT_EQ(number(trays, ADMIN_KEY("TrayCount")), 0);
    EXPECT_TRUE(texts(trays, ADMIN_KEY("IsMediumEx")).empty());
    TktLibArray* resources = nullptr;
    // Fetched directly because numbers() cannot tell an empty array from an absent one.
    ASSERT_EQ(TktLibGetCFArray(answered, ADMIN_KEY("AccountResourceCount"), &resources),
              kTktLibNoErr);
    EXPECT_EQ(resources->size(), 0u);
}

TEST_F(AdminGet, StringListsDropTheMarkerAndStopAtACutString) {
    ASSERT_NO_FATAL_FAILURE(open(8));
    // A ListEx reply of key 1 (status strings) with `count` Pascal strings.
    auto script = [this](uint16_t count, std::vector<uint8_t> strings) {
        // A 19-byte header that ends in the string count. The count is taken as given and not
        // checked against the strings, which lets a row announce more strings than it sends. It
        // must stay below 256, as one byte is written.
        std::vector<uint8_t> data = {0,  0, 1, 0, 0, 0, 101,           0, 4, 0, 1, 0,
                                     25, 0, 0, 0, 0, 0, uint8_t(count)};
        data.insert(data.end(), strings.begin(), strings.end());
        // The request bytes are the same for all rows, so the reply set last has to be the one
        // that is served.
        printer_->setScriptedReply(
            {56, {0, 0, 2, 0, 1, 0, 0, 0, 101, 0, 4, 0, 1}, {{1, false, data}}});
    };
    // Each string is a length byte and its bytes: 8 covers the three marker bytes and the five
    // letters of "Ready". A marker alone still yields one empty text. In the cut row a length of 9
    // meets three remaining bytes, so the list ends after "OK" without an error. The literal
    // "\xEF\xBB" "AB" is split because A and B are hex digits and would join the escape.
    const struct {
        const char* name;
        uint16_t count;
        std::vector<uint8_t> strings;
        std::vector<std::string> want;
    } rows[] = {
        {"marker dropped", 1, {8, 0xEF, 0xBB, 0xBF, 'R', 'e', 'a', 'd', 'y'}, {"Ready"}},
        {"marker only", 1, {3, 0xEF, 0xBB, 0xBF}, {""}},
        {"not a marker",
         1,
         {4, 0xEF, 0xBB, 'A', 'B'},
         {"\xEF\xBB"
          "AB"}},
        {"second string cut", 3, {2, 'O', 'K', 9, 'c', 'u', 't'}, {"OK"}},
        {"embedded NUL ends the text", 1, {3, 'A', 0, 'B'}, {"A"}},
    };
    for (const auto& r : rows) {
        script(r.count, r.strings);
        Ticket request, response;
        TktLibSetAttribute(request, ADMIN_KEY("StatusPrintStrings"), kTktLibTypeDataArray);
        ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr) << r.name;
        // texts() keeps zero bytes, so the cut of "A", 0, "B" down to "A" has to happen while the
        // answer is formed, not in the helper.
        EXPECT_EQ(texts(response, ADMIN_KEY("StatusPrintStrings")), r.want) << r.name;
    }
}

TEST_F(AdminGet, MonitorFunctionsAreNamedTexts) {
    PrinterConfig config;
    config.model.attributes[501][212] = supportList({35, 34, 32});
    // A two-byte count of 1, then number 1002 (0x03EA) and flag 1. The canned reply below carries
    // the same number.
    config.model.attributes[101][1002] = {0, 1, 0x03, 0xEA, 1};
    config.model.replies.push_back(
        {114, {}, {{1, false, {0, 0, 1, 0x03, 0xEA, 23, 0, 0, 0x0F, 0xC1,
                               0, 0, 0, 0,    0,    1,  0, 0, 0,    42}}}});
    ASSERT_NO_FATAL_FAILURE(open(9, config));
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("FuncForMonitor"), kTktLibTypeCStringArray);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    // The quotes show that these items are strings, where the status lists above hold data values.
    EXPECT_EQ(texts(response, ADMIN_KEY("FuncForMonitor")),
              (std::vector<std::string>{"'interrupt'", "'promote'", "'fileBox'"}));

    // Nothing supported: not answered at all.
    printer_->withModel([](PrinterModel& m) {
        // Both lists are emptied. This one keeps its four leading bytes with a count of 0, the
        // other is just a two-byte count.
        m.config().attributes[501][212] = supportList({});
        m.config().attributes[101][1002] = {0, 0};
    });
    glue_hrmpClose(&session_); // the support lists are kept per session
    HrmpTiming timing = linkora_test::fastTiming();
    // Runs over the same transport, which the close left alone. The new session goes back into
    // session_, so TearDown() closes it.
    ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing), 0);
    // A new response, because the first one still holds the three texts and would hide that
    // nothing was answered.
    Ticket response2;
    ASSERT_EQ(AdminGetInfo(session_, request, response2), kCoreNoErr);
    EXPECT_EQ(response2.t->size(), 0u);
}

namespace {

// A transport whose every exchange is refused at once, as a printer that
// turned its management port away.
TavoObject* refusingTransport() {
    // The functions are lambdas without captures, so they convert to plain function pointers and
    // the transport has no state of its own.
    TavoTable table;
    // A non-null placeholder, so that creation counts as a success. No function in this table
    // looks at it.
    table.create = [](const char*) -> void* { return reinterpret_cast<void*>(1); };
    // Opening succeeds, so the refusal first appears when a request is written or a reply is read.
    table.open = [](void*, int32_t, uint32_t, uint8_t, void*, char**, int64_t) { return 0; };
    table.read = [](void*, uint32_t, uint8_t*, uint64_t*, int64_t) {
        return kTavoErrRefusedAtOnce;
    };
    table.write = [](void*, uint32_t, const uint8_t*, uint64_t*, int64_t) {
        return kTavoErrRefusedAtOnce;
    };
    table.close = [](void*, uint32_t) { return 0; };
    table.destroy = [](void*) {};
    // The caller owns the result and has to destroy it.
    return tavoCreateWithTable(table, "refusing");
}

} // namespace

TEST_F(AdminGet, RefusedConnectionAnswersTheStatusFromTheSessionCache) {
    // The session is opened against a working printer first, so it holds a status to fall back on
    // once the transport is exchanged.
    ASSERT_NO_FATAL_FAILURE(open(10));
    TavoObject* refusing = refusingTransport();
    TavoObject* real = session_->codec->transport;
    // The swap is made below the session, in its codec, so the session and what it has cached stay
    // as they are.
    session_->codec->transport = refusing;
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnline"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    // A refusal is treated differently from a silent printer: the call succeeds and the status
    // keys get cached values, where a time-out gives failure values and an error.
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnline")), "true");
    // State 3 with reason 0, which is 196608.
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), 3 << 16);
    // The model name before them has no such fallback and ends the request.
    TktLibSetAttribute(request, ADMIN_KEY("ComponentModel"), kTktLibTypeCString);
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreErrPrinterRefused);
    // Media editor data: only the last list's failure is reported.
    Ticket editor, answered;
    TktLibSetAttribute(editor, ADMIN_KEY("MediaEditorInfo"), kTktLibTypeData);
    // The read fails here as well, yet the call succeeds and the key is just left out of the
    // response.
    EXPECT_EQ(AdminGetInfo(session_, editor, answered), kCoreNoErr);
    EXPECT_EQ(answered.t->size(), 0u);
    TktLibSetAttribute(editor, ADMIN_KEY("MitMediaInfo"), kTktLibTypeData);
    // With "MitMediaInfo" added the same request fails, since that list's failure is the one
    // passed on.
    EXPECT_EQ(AdminGetInfo(session_, editor, answered), kCoreErrPrinterRefused);
    // The real transport goes back before the refusing one is destroyed, so the session does not
    // keep a dead pointer and TearDown() closes it over the real one. The checks since the swap
    // are all EXPECTs, so a failed one does not skip this.
    session_->codec->transport = real;
    tavoDestroy(refusing);
}

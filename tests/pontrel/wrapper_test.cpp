// The device-service wrapper: device URIs to addresses, typed reads with
// capacities, control results and transactions without a session.

#include "Calibtation.h"
#include "DVKController.h"
#include "PrinterStatus.h"
#include "response_ticket.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pontrel;
using pontrel::test::ResponseTicket;

TEST(DeviceUri, AddressTable) {
    // Taking a URI apart and making the address needs no running device service, so an unstarted
    // controller is enough.
    auto dvk = DVKControllerAccess::unstarted();
    // `connection` holds the address for the IP types 3 and 4, "Bonjour" for type 2 and "USB" for
    // type 1. Names are decoded twice: "%2520" becomes "%20" and then a space. Brackets around an
    // IPv6 address are removed, and an escape that is not hexadecimal leaves the text as it was.
    struct Case {
        const char* uri;
        bool made;
        PrinterInterfaceType type;
        const char* object;
        const char* connection;
    } cases[] = {
        {"lpd://192.168.1.20/queue", true, 3, "192.168.1.20", "192.168.1.20"},
        {"lpd://%5Bfe80::1%5D/", true, 4, "fe80::1", "fe80::1"},
        {"dnssd://My%2520Printer._printer._tcp.local./", true, 2, "My Printer", "Bonjour"},
        {"mdns://Studio._printer._tcp.local./", true, 2, "Studio", "Bonjour"},
        // No such USB printer is attached: the address is not made, but the
        // interface type and names are written all the same.
        {"usb://Maker/Model%20X?serial=123", false, 1, "Model X", "USB"},
        {"volqbe://10.0.0.5/?ip", true, 3, "10.0.0.5", "10.0.0.5"},
        {"volqbe://fe80::2/?ipv6", true, 4, "fe80::2", "fe80::2"},
        {"volqbe://Name/Model/?bon", true, 2, "Name", "Bonjour"},
        {"volqbe://x/y/?zzz", false, 0, "", ""},
        {"volqbe:///?ip", false, 0, "", ""},
        {"usb:///Model", false, 0, "", ""},
        {"usb://Maker/?serial=1", false, 0, "", ""},
        {"ipp://host/", false, 0, "", ""},
        {"no-colon-here", false, 0, "", ""},
        {"LPD://host/", false, 0, "", ""},
        {"lpd://bad%zzname/", true, 3, "bad%zzname", "bad%zzname"},
    };
    for (const auto& c : cases) {
        PrinterInterfaceType type = 0;
        char connection[kPrinterNameBufferSize] = {};
        char object[kPrinterNameBufferSize] = {};
        CLibPrinterAddress* a = dvk->createPrinterAddressWithURI(c.uri, &type, connection, object);
        EXPECT_EQ(a != nullptr, c.made) << c.uri;
        // Rows with type 0 are URIs that are refused, and for them only the null address is
        // checked.
        if (c.type != 0) {
            EXPECT_EQ(type, c.type) << c.uri;
            EXPECT_STREQ(object, c.object) << c.uri;
            EXPECT_STREQ(connection, c.connection) << c.uri;
        }
        // Runs for the refused rows as well, so disposing a null address has to be harmless.
        dvk->disposePrinterAddress(a);
    }
}

TEST(DeviceUri, NameDecodingAndBounds) {
    char out[1024];
    // A decoding that would not be valid UTF-8 is given up, so "%FF" stays as written, and so does
    // the incomplete escape in "100%". The last row is cut to 1023 characters, which leaves one
    // byte of the 1024 for the NUL.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {{"%2520", " "},
                 {"[[fe80::1]]", "fe80::1"},
                 {"%5B%5D", ""},
                 {"100%", "100%"},
                 {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
                 {"%FF", "%FF"},
                 {std::string(2000, 'a'), std::string(1023, 'a')}};
    for (const auto& c : cases) {
        // Filling with 'Z' makes a forgotten terminator visible, since the comparison would then
        // run on into the filling.
        std::memset(out, 'Z', sizeof out);
        DVKController::objectStringForDVK(c.in, out);
        EXPECT_EQ(std::string(out), c.out) << c.in.substr(0, 20);
    }
    auto dvk = DVKControllerAccess::unstarted();
    // Types 0 and 5 and a null name are refused. A numeric IPv4 address gives an address object
    // without any printer being there.
    EXPECT_EQ(dvk->createPrinterAddressWithIOM(0, "x"), nullptr);
    EXPECT_EQ(dvk->createPrinterAddressWithIOM(5, "x"), nullptr);
    EXPECT_EQ(dvk->createPrinterAddressWithIOM(3, nullptr), nullptr);
    CLibPrinterAddress* a = dvk->createPrinterAddressWithIOM(3, "127.0.0.2");
    EXPECT_NE(a, nullptr);
    dvk->disposePrinterAddress(a);
    // Three results: 0 for the same name, 1 for a different one, and -1 when a name is null or not
    // valid UTF-8.
    EXPECT_EQ(DVKController::isTargetPrinter("A1", "A1"), 0);
    EXPECT_EQ(DVKController::isTargetPrinter("A1", "B2"), 1);
    EXPECT_EQ(DVKController::isTargetPrinter(nullptr, "B2"), -1);
    EXPECT_EQ(DVKController::isTargetPrinter("\xFF", "B2"), -1);
}

TEST(TicketReads, ArraysRespectCapacity) {
    auto dvk = DVKControllerAccess::unstarted();
    ResponseTicket r;
    r.nums("N", {1, 2, 3}).texts("S", {"alpha", "beta"}).blobs("D", {{1, 2, 3, 4}, {}, {9}});
    // Room for two of the three numbers. The read still succeeds and simply stops at the capacity.
    int32_t n[2] = {0, 0};
    EXPECT_EQ(dvk->sint32Values(r.get(), pontrel::test::key("N").c_str(), nullptr, n, 2), 0);
    EXPECT_EQ(n[1], 2);
    // Two slots of 4 bytes. Each text is cut to 3 characters plus its NUL, and the second starts
    // at s + 4.
    char s[2 * 4] = {};
    EXPECT_EQ(dvk->stringValues(r.get(), pontrel::test::key("S").c_str(), nullptr, s, 4, 2), 0);
    EXPECT_STREQ(s, "alp");
    EXPECT_STREQ(s + 4, "bet");
    uint8_t d[3 * 2] = {};
    // counts[0] goes in as the slot size, 2, and every entry comes out as the length stored. The
    // first blob is cut from 4 bytes to 2, the empty one gives 0, and the third lies in slot 2, at
    // d[4].
    uint32_t counts[3] = {2, 0, 0};
    EXPECT_EQ(dvk->dataValues(r.get(), pontrel::test::key("D").c_str(), nullptr, d, counts, 3), 0);
    EXPECT_EQ((std::vector<uint32_t>{counts[0], counts[1], counts[2]}),
              (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(d[4], 9);
    // The count is the full length of the array, so a caller can use it to size a buffer before
    // reading.
    int32_t error = 0;
    EXPECT_EQ(dvk->arrayCountFromTicket(r.get(), pontrel::test::key("N").c_str(), nullptr, &error),
              3u);
    EXPECT_EQ(dvk->sint32Values(r.get(), pontrel::test::key("S").c_str(), nullptr, n, 2),
              kPrinterResultFailed)
        << "text elements are not numbers";
    EXPECT_EQ(mapAdminResult(0), 0);
    EXPECT_EQ(mapAdminResult(kDVKCoreReset), kPrinterResultNoConnection);
    EXPECT_EQ(mapAdminResult(kDVKCorePrinterRefused), kPrinterResultFailed);
}

namespace {
// Opens the control-result reading to the test.
struct ControlReader : Calibtation {
    using Calibtation::Calibtation;
    // controlResult is not open to callers of Calibtation, so this derived type passes the call
    // through.
    int32_t read(Ticket* response) { return controlResult(response); }
};
} // namespace

TEST(ControlResults, RefusalsAreFailures) {
    auto dvk = DVKControllerAccess::unstarted();
    PrinterLink link{dvk.get(), nullptr};
    ControlReader reader(link);
    // The reader needs the controller to get values out of a ticket, so this comes before the
    // first read().
    reader.bindController(dvk.get());
    // Results 0 and 1 count as success, and a single other value makes the whole response a
    // failure, as in {1, 4157}. An empty list holds no refusal and so gives 0.
    struct Case {
        std::vector<int32_t> results;
        int32_t rc;
    } cases[] = {{{1}, 0}, {{0}, 0}, {{16001}, 19}, {{1, 4157}, 19}, {{}, 0}};
    for (const auto& c : cases) {
        ResponseTicket r;
        r.nums("ReultListOfControl", c.results);
        EXPECT_EQ(reader.read(r.get()), c.rc) << ::testing::PrintToString(c.results);
    }
    // A ticket without the key is a failure, unlike the empty list above.
    ResponseTicket none;
    EXPECT_EQ(reader.read(none.get()), kPrinterResultFailed) << "no result list at all";
}

TEST(Transactions, NoSessionMeansFourAndNothingSent) {
    auto dvk = DVKControllerAccess::unstarted();
    // The second member, the session, is null, so each call below must return before it sends
    // anything.
    PrinterLink link{dvk.get(), nullptr};
    PrinterStatus status(link);
    Calibtation calib(link);
    // Starts at 77 so the check for 0 shows that the output is cleared even when the call is
    // refused.
    int32_t state = 77;
    EXPECT_EQ(printerState(status, &state), kPrinterResultBadArgument);
    EXPECT_EQ(state, 0);
    s_printerState all{};
    EXPECT_EQ(checkAllStatus(status, &all), kPrinterResultBadArgument);
    // The refused call does not leave the zeros from the initialisation: each of the four bytes is
    // set to 7.
    EXPECT_EQ(all.unitState, 0x07070707);
    EXPECT_EQ(calib.executeCalibration(1), kPrinterResultBadArgument);
    EXPECT_EQ(setDeltaEInfo(calib, {1, 30}), kPrinterResultBadArgument);
    // With neither controller nor session set, the result is the same code and not a crash.
    PrinterLink nothing;
    PrinterStatus orphan(nothing);
    EXPECT_EQ(orphan.valuesFromPrinter(kItemDetailCode, &state), kPrinterResultBadArgument);
}

TEST(Sessions, ServiceStartAndArgumentChecks) {
    auto dvk = DVKController::create();
    ASSERT_NE(dvk, nullptr);
    dvk->setOpenRetryPause(std::chrono::milliseconds(1));
    // A marker that is not null and is never followed; it shows that a failed open resets the
    // caller's pointer.
    CLibContext* context = reinterpret_cast<CLibContext*>(1);
    EXPECT_EQ(dvk->executeAdminOpen(nullptr, &context), kPrinterResultNoConnection);
    EXPECT_EQ(context, nullptr);
    // A missing output pointer is reported as a bad argument, before any attempt to connect.
    EXPECT_EQ(dvk->executeAdminOpen(nullptr, nullptr), kPrinterResultBadArgument);
    // Closing a session that was never opened counts as success, so cleanup code may call it in
    // any case.
    EXPECT_EQ(dvk->executeAdminClose(nullptr), 0);
    EXPECT_EQ(dvk->executeJobOpen2(nullptr, &context, 9100, 0), kPrinterResultNoConnection);
    EXPECT_EQ(dvk->executeJobClose(nullptr, 0), 0);
    uint32_t size = 4;
    EXPECT_EQ(dvk->executeJobSend(nullptr, "data", 1, &size), kPrinterResultBadArgument);
    // A real ticket is used so that the missing session is the only thing wrong with the request.
    Ticket* t = nullptr;
    ASSERT_EQ(dvk->ticketCreate(&t), 0);
    EXPECT_EQ(dvk->executeAdminGetInfo(nullptr, t, t), kPrinterResultBadArgument);
    dvk->disposeTicket(t);
    EXPECT_TRUE(dvk->canUSBSearch()) << "no USB printer is registered in a fresh test";
}

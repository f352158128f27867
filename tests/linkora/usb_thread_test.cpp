/*
 * Tests how USB addresses are matched to printers and how reads and writes are handed to a worker
 * that may outlast the caller's wait. The matching tests call the text helpers directly or through
 * a scripted backend. The transfer tests open a UsbDeviceContext, then use a ScriptedPipe to
 * delay, stall or feed transfers and count them. The central rule is that a timed-out call leaves
 * its transfer pending, and a later call collects that result instead of starting the same
 * transfer again. Lengths are in-out: capacity or size going in, bytes moved coming out.
 */
#include "tavo_usb_multichannel/usbThread.h"
#include "usb_fake.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace usbfake;

namespace {

constexpr const char* kId = "MANUFACTURER:Maker;MODEL:Model A;SERN:X1;";

// A context for `address` that the test owns.
std::unique_ptr<UsbDeviceContext> context(const std::string& address) {
    auto ctx = std::make_unique<UsbDeviceContext>();
    ctx->text = address;
    return ctx;
}

std::vector<uint8_t> bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        // The value wraps after 255, so long runs repeat every 256 bytes.
        v[i] = uint8_t(first + i);
    }
    return v;
}

} // namespace

TEST(UsbMatch, AddressAgainstDeviceId) {
    // A serial of "0" or nothing, or a location in its place, accepts any printer of that maker
    // and model, but an address with no "?" part matches none. The serial runs to the end of the
    // address, so "X1&y=2" is one value and not two parameters. Both the long and the short key
    // names are accepted in the ID, letter case counts, and an ID without a maker does not match.
    struct Case {
        const char* address;
        const char* id;
        bool match;
    } cases[] = {
        {"Maker/Model A?serial=X1", kId, true},
        {"Maker/Model A?serial=0", kId, true},
        {"Maker/Model A?serial=", kId, true},
        {"Maker/Model A?location=20", kId, true},
        {"Maker/Model A", kId, false},
        {"Maker/Model A?serial=X2", kId, false},
        {"Maker/Model B?serial=X1", kId, false},
        {"maker/Model A?serial=X1", kId, false},
        {"Maker/Model A?serial=X1", "MFG:Maker;MDL:Model A;SERN:X1;", true},
        {"Maker/Model A?serial=X1&y=2", "MFG:Maker;MDL:Model A;SERN:X1&y=2;", true},
        {"Maker/Model A?serial=X1&y=2", kId, false},
        {"Maker/Model A?serial=X1", "MDL:Model A;SERN:X1;", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zDeviceIdMatchesAddress(c.id, c.address), c.match) << c.address << " / " << c.id;
    }
}

TEST(UsbMatch, ValuesFromKeyTexts) {
    // An end text right at the start of a value does not end it: the empty MFG field runs on into
    // the next one and gives ";MDL:Model A". With a null start key the value begins at the start
    // of the text, and with a null end key it runs to the end.
    EXPECT_EQ(zCreateValueFromSearchKey("MFG:;MDL:Model A;", "MFG:", ";"), ";MDL:Model A");
    EXPECT_EQ(zCreateValueFromSearchKey("A;B", nullptr, ";"), "A");
    EXPECT_EQ(zCreateValueFromSearchKey(";;", nullptr, ";"), ";;");
    EXPECT_EQ(zCreateValueFromSearchKey("x?serial=X1&y=2", "serial=", nullptr), "X1&y=2");
    EXPECT_EQ(zCreateValueFromSearchKey("MDL:A;", "MFG:", ";"), std::nullopt);
    EXPECT_EQ(zCompareValue(nullptr, nullptr, nullptr, "x", nullptr), 0)
        << "a missing text must not count as a match";
    EXPECT_EQ(zCompareValue("x", nullptr, nullptr, nullptr, nullptr), 0);
    // A time-out of 0 has already run out at the moment it starts.
    EXPECT_EQ(zCheckTimeOut(UsbClock::now(), 0), kUsbResultTimeout);
    EXPECT_EQ(zCheckTimeOut(UsbClock::now(), 100), kUsbResultOK);
    EXPECT_EQ(zTryLockTimer(nullptr, UsbClock::now(), 1), kUsbResultNoCause);
}

TEST(UsbMatch, MissingFieldsComeFromDescriptors) {
    Backend be;
    BackendScope scope(&be);
    auto& a = be.addPrinter("MFG:Maker;MDL:Model A;");
    a.strings[3] = stringDescriptor("S9");
    auto& b = be.addPrinter("MDL:Model A;SERN:X1");
    b.strings[1] = stringDescriptor("Maker");
    // Starts as true so that the check below proves the call clears it.
    bool failed = true;
    EXPECT_EQ(zCompleteDeviceId(be.devices[0].info, *be.devices[0].deviceId, &failed),
              "MFG:Maker;MDL:Model A;SERN:S9;");
    EXPECT_FALSE(failed);
    // This ID lacks its final ";", so one is added before the missing field is appended. Without
    // it the new field would run into the serial number, as "X1MFG:Maker;".
    EXPECT_EQ(zCompleteDeviceId(be.devices[1].info, *be.devices[1].deviceId, &failed),
              "MDL:Model A;SERN:X1;MFG:Maker;");

    // String descriptors: the length byte rules, index 0 is never asked for.
    auto& d = be.addPrinter(kId);
    // A descriptor of 200 bytes has 2 header bytes and 198 bytes of text, which is 99 two-byte
    // characters; the high bytes are cleared to make each one a plain "a".
    std::vector<uint8_t> long200(200, 'a');
    long200[0] = 200;
    for (size_t i = 3; i < long200.size(); i += 2) {
        long200[i] = 0;
    }
    d.strings[5] = long200;
    // A length byte of 1 does not even cover the two header bytes, so no string comes back
    // although four bytes are there.
    d.strings[6] = {1, 3, 'x', 0};
    const auto& info = be.devices[2].info;
    auto s = zUsbGetString(info, 5);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 99u);
    EXPECT_EQ(zUsbGetString(info, 6), std::nullopt);
    size_t before = be.controlValues.size();
    EXPECT_EQ(zUsbGetString(info, 0), std::nullopt);
    EXPECT_EQ(be.controlValues.size(), before) << "index 0 is the language table";
}

TEST(UsbOpen, FindsClaimsOrReportsWhy) {
    Backend be;
    BackendScope scope(&be);
    auto pipe = std::make_shared<ScriptedPipe>();
    be.addPrinter("MFG:Other;MDL:Model A;SERN:1;", pipe);
    be.addPrinter(kId, pipe);

    auto missing = context("Maker/Model Z?serial=X1");
    EXPECT_EQ(USBThreadOpen(missing.get(), 10), kUsbResultNoDevice);

    auto ctx = context("Maker/Model A?serial=X1");
    // -1 refuses every claim, while the 1 used further down refuses one and then lets the retry
    // through.
    be.devices[1].busyClaims = -1;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(USBThreadOpen(ctx.get(), 20), kUsbResultBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900))
        << "the pause between attempts never runs past the time-out";

    be.devices[1].busyClaims = 1;
    EXPECT_EQ(USBThreadOpen(ctx.get(), 20), kUsbResultOK);
    EXPECT_TRUE(ctx->running);
    EXPECT_EQ(USBThreadOpen(ctx.get(), 20), kUsbResultOK) << "already running";
    EXPECT_EQ(USBThreadClose(ctx.get()), kUsbResultOK);
    EXPECT_FALSE(ctx->running);

    // The printer is found, but without its endpoints it cannot be used, and the caller gets the
    // same result as for a printer held by someone else.
    be.devices[1].endpointsFail = true;
    EXPECT_EQ(USBThreadOpen(ctx.get(), 20), kUsbResultBusy);
}

// Gives each test an open context on a single printer. The members are destroyed in reverse order,
// so the context goes first and the backend it works on goes last.
class UsbHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        pipe = std::make_shared<ScriptedPipe>();
        be.addPrinter(kId, pipe);
        ASSERT_EQ(USBThreadOpen(ctx.get(), 50), kUsbResultOK);
    }
    // Some tests have already closed the context by now, so a second close must do no harm.
    void TearDown() override { USBThreadClose(ctx.get()); }

    Backend be;
    BackendScope scope{&be};
    std::shared_ptr<ScriptedPipe> pipe;
    std::unique_ptr<UsbDeviceContext> ctx = context("Maker/Model A?serial=X1");
};

TEST_F(UsbHandOver, TimedOutReadStaysPendingAndDeliversLater) {
    // The delay outlasts the first read's wait but not the second's. The length is set again in
    // between because the timed-out call has put it to 0.
    pipe->setReadDelay(150);
    pipe->push(bytes(4, 1));
    uint8_t buf[16] = {};
    uint64_t len = sizeof buf;
    EXPECT_EQ(USBThreadRead(ctx.get(), buf, &len, 5), kUsbResultTimeout);
    EXPECT_EQ(len, 0u);
    EXPECT_TRUE(ctx->readPending);
    len = sizeof buf;
    EXPECT_EQ(USBThreadRead(ctx.get(), buf, &len, 100), kUsbResultOK);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(pipe->readTransfers(), 1) << "the second call collected the first transfer";
}

TEST_F(UsbHandOver, HeldBytesServeLaterReadsWithoutTransfer) {
    pipe->push(bytes(100));
    uint8_t buf[8];
    uint64_t len = 6;
    ASSERT_EQ(USBThreadRead(ctx.get(), buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 6u);
    len = 6;
    ASSERT_EQ(USBThreadRead(ctx.get(), buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(buf[0], 6);
    EXPECT_EQ(pipe->readTransfers(), 1);
    // One transfer brought in all 100 bytes; two reads of 6 leave 88 held for later calls.
    EXPECT_EQ(ctx->io->readCount, 88u);
}

TEST_F(UsbHandOver, ReadTimeOutKeepsTheWorker) {
    uint8_t buf[8];
    uint64_t len = sizeof buf;
    EXPECT_EQ(USBThreadRead(ctx.get(), buf, &len, 3), kUsbResultTimeout);
    // The caller's wait and the transfer's own time-out end together: when the
    // caller's came first the transfer is still pending, and the next read
    // collects its time-out. A read made when nothing is pending would start
    // a transfer of its own, which could time out before the byte below.
    if (ctx->readPending) {
        len = sizeof buf;
        EXPECT_EQ(USBThreadRead(ctx.get(), buf, &len, 50), kUsbResultTimeout);
        EXPECT_FALSE(ctx->readPending);
    }
    pipe->push({42});
    len = sizeof buf;
    EXPECT_EQ(USBThreadRead(ctx.get(), buf, &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(buf[0], 42);
}

TEST_F(UsbHandOver, WriteAfterTimedOutWriteSendsItsOwnBytes) {
    // The two buffers differ in length and content, so b cannot pass for a repeat of a.
    auto a = bytes(10, 0), b = bytes(9, 100);
    pipe->stallWrites(true);
    uint32_t len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 2), kUsbResultTimeout);
    EXPECT_EQ(len, 0u);
    pipe->stallWrites(false);
    len = uint32_t(b.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), b.data(), &len, 100), kUsbResultOK);
    EXPECT_EQ(len, b.size());
    auto w = pipe->writes();
    ASSERT_FALSE(w.empty());
    // Only the last write is compared, because the stalled one may still have gone out ahead of
    // it.
    EXPECT_EQ(w.back(), b) << "a different write after a time-out must be sent";
}

TEST_F(UsbHandOver, RepeatedTimedOutWriteGoesOnce) {
    auto a = bytes(10);
    pipe->setWriteDelay(60); // the transfer outlives the caller's wait, then goes through
    uint32_t len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 2), kUsbResultTimeout);
    // With the delay gone, a resend would go through at once and show up as a second write, so the
    // count below would catch it.
    pipe->setWriteDelay(0);
    len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 100), kUsbResultOK);
    EXPECT_EQ(len, a.size());
    EXPECT_EQ(pipe->writes().size(), 1u);

    // When the earlier transfer itself timed out having sent nothing, the
    // repeat sends the bytes.
    pipe->stallWrites(true);
    len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 2), kUsbResultTimeout);
    // Gives the stalled transfer time to reach its own time-out. If the stall were lifted sooner,
    // that transfer could still go through and the repeat would merely collect it.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    pipe->stallWrites(false);
    len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 100), kUsbResultOK);
    EXPECT_EQ(pipe->writes().size(), 2u);
}

TEST_F(UsbHandOver, CloseDoesNotHangOnStalledWrite) {
    pipe->stallWrites(true);
    auto a = bytes(10);
    uint32_t len = uint32_t(a.size());
    EXPECT_EQ(USBThreadWrite(ctx.get(), a.data(), &len, 10), kUsbResultTimeout);
    // The write is still stalled, so close has to give up on it rather than wait for it to finish.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(USBThreadClose(ctx.get()), kUsbResultOK);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(UsbHandOverFailure, FailedTransferIsReportedNotSuccess) {
    Backend be;
    BackendScope scope(&be);
    be.addPrinter(kId, nullptr); // no printer behind the pipes: every transfer fails
    auto ctx = context("Maker/Model A?serial=X1");
    ASSERT_EQ(USBThreadOpen(ctx.get(), 50), kUsbResultOK);
    uint8_t data[4] = {1, 2, 3, 4};
    uint32_t len = 4;
    // Which error comes back is left open. What matters is that it is not success and that the
    // length says nothing was sent.
    EXPECT_NE(USBThreadWrite(ctx.get(), data, &len, 50), kUsbResultOK);
    EXPECT_EQ(len, 0u);
    uint64_t rlen = 4;
    EXPECT_NE(USBThreadRead(ctx.get(), data, &rlen, 50), kUsbResultOK);
    EXPECT_EQ(USBThreadClose(ctx.get()), kUsbResultOK);
}

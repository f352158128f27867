// The VOLQ stream writer: job header, output buffer and single commands.
#include "volq_capture.h"
#include "volqlib.h"

#include <gtest/gtest.h>
#include <test_support.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

using orv::test::bytes;
using orv::test::esc;
using orv::test::VolqCapture;
using Context = orv::test::VolqContext;

// Header lines common to every job before the paper lines.
std::string headerStart(int h, int v, const std::string& paper) {
    // Callers compare output text, in one test the whole of it, so the order of these lines
    // counts: resolution first, PAPER last. What depends on the paper follows directly after.
    return esc("%-12345X") + "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=" + std::to_string(h) +
           "\n@PJL SET VRESOLUTION=" + std::to_string(v) + "\n@PJL SET PAPER=" + paper + "\n";
}

// A malloc'd extra PJL node.
VOLQLib_PJLNode_t* pjlNode(const char* text, VOLQLib_PJLNode_t* next = nullptr) {
    // calloc leaves the rest of the node zero. The test does not free the nodes itself: it hands
    // the list to VOLQLib_Low_SetNewPJL.
    auto* node = static_cast<VOLQLib_PJLNode_t*>(calloc(1, sizeof(VOLQLib_PJLNode_t)));
    // The copy has no bound, so the text and its terminator must fit the node's text field.
    strcpy(node->text, text);
    // Nested calls build the list from its tail: in pjlNode("JOBNAME=one", pjlNode("OWNER=two"))
    // the inner node is made first and ends up second.
    node->next = next;
    return node;
}

// The paper name "CUSTOM" brings out the size and margin lines. Comparing the whole output for
// equality also proves that no orientation line and no unset optional line slipped in.
TEST(VolqWriter, CustomPaperWritesSizeLinesAndNoOrientation) {
    VolqCapture capture;
    // The context holds the address of the capture, so the capture is declared first and is
    // destroyed last.
    Context context(&capture);
    VOLQLib_Low_SetPrinterResolution(context.handle, 600, 300);
    VOLQLib_Low_SetPaperName(context.handle, "CUSTOM");
    // Width comes first in this call, while the header writes the length first: 3000 ends up in
    // PAPERWIDTH and 5000 in PAPERLENGTH.
    VOLQLib_Low_SetPaperSizeInDeciMilliMeter(context.handle, 3000, 5000);
    // Four different values show a swapped margin at once. The arguments run top, left, bottom,
    // right, but the header writes top, bottom, left, right, so the 2 appears third. A negative
    // margin keeps its sign.
    VOLQLib_Low_SetMargins(context.handle, 1, 2, 3, -4);
    ASSERT_EQ(VOLQLib_Low_SendJobStart(context.handle), 0);
    EXPECT_EQ(capture.all(), headerStart(600, 300, "CUSTOM") +
                                 "@PJL SET PAPERLENGTH=5000\n@PJL SET PAPERWIDTH=3000\n"
                                 "@PJL SET TOPMARGIN=1\n@PJL SET BOTTOMMARGIN=3\n"
                                 "@PJL SET LEFTMARGIN=2\n@PJL SET RIGHTMARGIN=-4\n" +
                                 esc("%0A"));
}

TEST(VolqWriter, NamedPaperWritesOrientation) {
    struct Case {
        const char* name;
        bool shortEdge;
        std::string paperLines;
    };
    // An empty paper name is no special case: it gives an empty PAPER value and still gets its
    // orientation line.
    const Case cases[] = {
        {"A4", true, "@PJL SET PAPER=A4\n@PJL SET PAPERORIENT=SHORTEDGE\n"},
        {"A4", false, "@PJL SET PAPER=A4\n@PJL SET PAPERORIENT=LONGEDGE\n"},
        {"", true, "@PJL SET PAPER=\n@PJL SET PAPERORIENT=SHORTEDGE\n"},
    };
    for (const Case& c : cases) {
        // A new capture and context for each row keep one row's header out of the next row's
        // search.
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_Low_SetPaperName(context.handle, c.name);
        if (c.shortEdge)
            VOLQLib_Low_SetPaperOrientToShortEdge(context.handle);
        else
            VOLQLib_Low_SetPaperOrientToLongEdge(context.handle);
        ASSERT_EQ(VOLQLib_Low_SendJobStart(context.handle), 0);
        std::string all = capture.all();
        // Both lines are searched for as one string, so the orientation must follow the paper name
        // directly.
        EXPECT_NE(all.find(c.paperLines), std::string::npos) << c.name;
        EXPECT_EQ(all.find("PAPERLENGTH"), std::string::npos);
    }
}

TEST(VolqWriter, OptionalLinesAndExtraListWithoutPrintSetting) {
    VolqCapture capture;
    Context context(&capture);
    // Zero is still a setting and writes BANNER=OFF. A member that was not set, such as the one
    // behind ROLLMEDIA below, writes no line.
    VOLQLib_Low_SetBanner(context.handle, 0);
    // A value other than 0 or 1 still counts as on: 7 gives SAVE_PAPER=ON. CUTMEDIA_CENTER below,
    // in contrast, prints its number.
    VOLQLib_Low_SetSavePaper(context.handle, 7);
    VOLQLib_Low_SetCutmediaCenter(context.handle, 12);
    VOLQLib_Low_SetDMask(context.handle, 1);
    VOLQLib_Low_SetInkType(context.handle, 3);
    // This name has 40 characters and the header carries the first 31, three runs of ten digits
    // and one more 0. A longer name is cut, not refused.
    VOLQLib_Low_SetMachineID(context.handle, "0123456789012345678901234567890123456789");
    VOLQLib_Low_SetSingleSSC(context.handle, 0);
    // The extra nodes follow the optional lines in link order, each with "@PJL SET " put before
    // its text.
    VOLQLib_Low_SetNewPJL(context.handle, pjlNode("JOBNAME=one", pjlNode("OWNER=two")));
    ASSERT_EQ(VOLQLib_Low_SendJobStart(context.handle), 0);
    std::string all = capture.all();
    const std::string expected = "@PJL SET BANNER=OFF\n@PJL SET SAVE_PAPER=ON\n"
                                 "@PJL SET CUTMEDIA_CENTER=12\n@PJL SET DMASK=ON\n"
                                 "@PJL SET INKTYPE=3\n"
                                 "@PJL SET MACHINEID=0123456789012345678901234567890\n"
                                 "@PJL SET SINGLE_SSC=0\n"
                                 "@PJL SET JOBNAME=one\n@PJL SET OWNER=two\n" +
                                 esc("%0A");
    // Without this check a short output would make the unsigned subtraction below wrap round, and
    // substr would throw instead of giving a readable failure.
    ASSERT_GE(all.size(), expected.size());
    EXPECT_EQ(all.substr(all.size() - expected.size()), expected);
    EXPECT_EQ(all.find("ROLLMEDIA"), std::string::npos);
    EXPECT_EQ(all.find("PRINTSTOPOFF"), std::string::npos);

    // The list was consumed by the first header.
    capture.writes.clear();
    // With the earlier writes cleared, the search sees just the second header made from the same
    // context.
    ASSERT_EQ(VOLQLib_Low_SendJobStart(context.handle), 0);
    EXPECT_EQ(capture.all().find("JOBNAME"), std::string::npos);
}

TEST(VolqWriter, PrintSettingPairsReplaceOptionalLines) {
    VolqCapture capture;
    Context context(&capture);
    // Both members are set on purpose, so that their missing lines below come from the print
    // setting and not from their being unset.
    VOLQLib_Low_SetBanner(context.handle, 1);
    VOLQLib_Low_SetInkType(context.handle, 3);
    VOLQLib_PrintSetting_t setting;
    // The setting is initialised before its fields are filled, since a local struct starts with
    // undefined contents.
    VOLQLib_InitPrintSetting(&setting);
    const VOLQLib_PJLPair_t pairs[] = {{"MEDIATYPE", "PLAIN"}, {"QUALITY", "HIGH"}};
    setting.pjlPairs = pairs;
    setting.pjlCount = 2;
    // The setting and its pairs live until the end of the test, so the job start can read them
    // whether or not this call copies them.
    SetVOLQLibMember(context.handle, &setting);
    ASSERT_EQ(VOLQLib_Low_SendJobStart(context.handle), 0);
    std::string all = capture.all();
    // The searched text starts at the last margin line and ends at the closing escape, so the two
    // pairs must fill that gap alone and in their order.
    EXPECT_NE(all.find("@PJL SET RIGHTMARGIN=0\n@PJL SET MEDIATYPE=PLAIN\n"
                       "@PJL SET QUALITY=HIGH\n\x1B%0A"),
              std::string::npos);
    EXPECT_EQ(all.find("BANNER"), std::string::npos);
    EXPECT_EQ(all.find("INKTYPE"), std::string::npos);
}

TEST(VolqWriter, BadPrintSettingPairStopsWith201AfterEarlierLines) {
    // With "@PJL SET ", the equals sign and the line end, this key and its six-character value
    // make a line of 9 + 1010 + 1 + 6 + 1 = 1027 characters.
    std::string longKey(1010, 'K');
    const VOLQLib_PJLPair_t nullValue[] = {{"A", "1"}, {"B", nullptr}};
    const VOLQLib_PJLPair_t tooLong[] = {{"A", "1"}, {longKey.c_str(), "123456"}};
    // Both lists open with a good pair, which shows how far the header gets before the bad one
    // stops it.
    for (const VOLQLib_PJLPair_t* pairs : {nullValue, tooLong}) {
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_PrintSetting_t setting;
        VOLQLib_InitPrintSetting(&setting);
        setting.pjlPairs = pairs;
        setting.pjlCount = 2;
        SetVOLQLibMember(context.handle, &setting);
        EXPECT_EQ(VOLQLib_Low_SendJobStart(context.handle), VOLQLIB_BAD_ARGUMENT);
        std::string all = capture.all();
        // Pairs are checked as they are written and not in advance, so a failed job start leaves a
        // partial header behind: A=1 is out, the closing escape is not.
        EXPECT_NE(all.find("@PJL SET A=1\n"), std::string::npos);
        EXPECT_EQ(all.find("\x1B%0A"), std::string::npos);
    }
}

TEST(VolqWriter, UnbufferedWritesOncePerCommand) {
    VolqCapture capture;
    Context context(&capture);
    ASSERT_EQ(VOLQLib_Low_SendMoveCAPX(context.handle, 10), 0);
    ASSERT_EQ(VOLQLib_Low_SendEndRasterMode(context.handle), 0);
    ASSERT_EQ(VOLQLib_Low_SendJobEnd(context.handle), 0);
    // Without a buffer size the context passes each command on as its own write, and only the job
    // end carries the final flag.
    ASSERT_EQ(capture.writes.size(), 3u);
    EXPECT_EQ(capture.writes[0], esc("*p10X"));
    EXPECT_EQ(capture.writes[1], esc("*rC"));
    EXPECT_EQ(capture.writes[2], esc("%-12345X"));
    EXPECT_EQ(capture.finals, (std::vector<uint8_t>{0, 0, 1}));
}

TEST(VolqWriter, BufferedWritesWholeBuffersAndFlagsOnlyTheEnd) {
    VolqCapture capture;
    // The second argument sets a 16-byte buffer. From here on writes follow the buffer's limits
    // and not the commands.
    Context context(&capture, 16);
    std::string data(40, 'a');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(GData_SendData(context.handle, reinterpret_cast<const uint8_t*>(data.data()), 40, 0),
              0);
    // 40 bytes make two full writes of 16. The remaining 8 stay in the buffer and are not reported
    // yet.
    ASSERT_EQ(capture.writes.size(), 2u);
    EXPECT_EQ(capture.writes[0], data.substr(0, 16));
    EXPECT_EQ(capture.writes[1], data.substr(16, 16));
    EXPECT_EQ(capture.finals, (std::vector<uint8_t>{0, 0}));

    // A count of 0 neither writes nor flushes.
    ASSERT_EQ(GData_SendData(context.handle, nullptr, 0, 1), 0);
    EXPECT_EQ(capture.writes.size(), 2u);

    // Twelve more bytes top the 8 kept up to a full buffer first.
    ASSERT_EQ(
        GData_SendData(context.handle, reinterpret_cast<const uint8_t*>("0123456789AB"), 12, 0), 0);
    ASSERT_EQ(capture.writes.size(), 3u);
    // 8 kept bytes and the first 8 of the new 12 fill the buffer. The last 4, "89AB", wait for the
    // next call.
    EXPECT_EQ(capture.writes[2], data.substr(32, 8) + "01234567");
    ASSERT_EQ(VOLQLib_Low_SendJobEnd(context.handle), 0);
    ASSERT_EQ(capture.writes.size(), 4u);
    // The job end adds its 9 bytes to the 4 kept. These 13 do not fill the buffer, so it is the
    // job end that forces them out, flagged as final.
    EXPECT_EQ(capture.writes[3], "89AB" + esc("%-12345X"));
    EXPECT_EQ(capture.finals.back(), 1);
    // Joining the writes shows that no byte was lost, doubled or moved where the buffer was split.
    EXPECT_EQ(capture.all(), data + "0123456789AB" + esc("%-12345X"));
}

TEST(VolqWriter, FailingWriteIsPassedThroughAndFlushKeepsBytes) {
    VolqCapture capture;
    capture.failAt = 0;
    capture.failWith = 77;
    Context unbuffered(&capture);
    // The write callback's own code, 77, comes back unchanged and is not mapped to a library
    // error.
    EXPECT_EQ(VOLQLib_Low_SendFormFeed(unbuffered.handle, 1), 77);

    VolqCapture buffered;
    buffered.failAt = 0;
    buffered.failWith = -9;
    Context context(&buffered, 64);
    // The command fits the 64-byte buffer, so it succeeds without reaching the failing callback.
    // The error shows at the flush.
    ASSERT_EQ(VOLQLib_Low_SendFormFeed(context.handle, 0), 0);
    EXPECT_EQ(GData_FlushData(context.handle), -9);
    buffered.failAt = -1;
    // After the failure is switched off, a second flush sends the same bytes, so a caller may
    // retry without repeating the command.
    ASSERT_EQ(GData_FlushData(context.handle), 0);
    EXPECT_EQ(buffered.all(), esc("$E"));
    EXPECT_EQ(buffered.finals, (std::vector<uint8_t>{1}));
}

TEST(VolqWriter, SendCStringNeedsAnEndWithinTheBound) {
    VolqCapture capture;
    Context context(&capture);
    // The bound must include the terminator: "abcd" ends at index 4, so a bound of 4 does not
    // reach it and a bound of 5 does. The refused call writes nothing.
    EXPECT_EQ(GData_SendCString(context.handle, "abcd", 4, 0), VOLQLIB_DOES_NOT_FIT);
    EXPECT_EQ(GData_SendCString(context.handle, "abcd", 5, 0), 0);
    EXPECT_EQ(capture.all(), "abcd");
}

TEST(VolqWriter, ImageConfiguration) {
    struct Case {
        const char* name;
        uint8_t space;
        uint8_t planes;
        std::vector<std::pair<int, int8_t>> depths;
        std::string expected;
    };
    // The number in the escape is the count of bytes that follow. Bytes 3 to 5 are filled where
    // slots 8 to 10 are set. The other depths are packed from byte 6 on, not placed by slot: slots
    // 0, 1, 3 and 5 land in bytes 6 to 9.
    const Case cases[] = {
        {"additive three planes",
         102,
         3,
         {{8, 8}, {9, 8}, {10, 8}},
         esc("*v6W") + bytes({2, 3, 0, 8, 8, 8})},
        {"additive single plane",
         102,
         1,
         {{0, 8}},
         esc("*v10W") + bytes({2, 1, 0, 0, 0, 0, 8, 0, 0, 0})},
        {"four inks of 8 bits",
         103,
         4,
         {{0, 8}, {1, 8}, {3, 8}, {5, 8}},
         esc("*v10W") + bytes({3, 4, 0, 0, 0, 0, 8, 8, 8, 8})},
        {"four inks of 1 bit",
         103,
         4,
         {{0, 1}, {1, 1}, {3, 1}, {5, 1}},
         esc("*v10W") + bytes({5, 4, 0, 0, 0, 0, 1, 1, 1, 1})},
        {"six inks",
         103,
         6,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
         esc("*v12W") + bytes({5, 6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1})},
        {"seven inks",
         103,
         7,
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
         esc("*v14W") + bytes({5, 7, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0})},
        {"seven with light inks",
         103,
         7,
         {{0, 1}, {1, 1}, {3, 1}, {5, 1}, {8, 1}, {9, 1}, {10, 1}},
         esc("*v14W") + bytes({5, 7, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        Context context(&capture);
        int8_t depths[VOLQLIB_PLANE_SLOTS];
        // Slots that a row does not list stay at -1, which sets them apart from a slot with a real
        // depth.
        memset(depths, -1, sizeof depths);
        for (auto [slot, depth] : c.depths)
            depths[slot] = depth;
        ASSERT_EQ(VOLQLib_Low_SendConfigImageData(context.handle, c.space, c.planes, depths), 0);
        EXPECT_EQ(capture.all(), c.expected) << c.name;
    }
}

TEST(VolqWriter, MovesAndOffsets) {
    struct Case {
        const char* name;
        int32_t (*send)(VOLQLib_t*, int32_t);
        int32_t value;
        std::string expected;
    };
    // A negative Y offset is skipped and still returns 0. In the relative senders a positive value
    // gets a plus sign, while 0 is written bare.
    const Case cases[] = {
        {"Y offset -1", VOLQLib_Low_SendYOffset, -1, ""},
        {"Y offset 0", VOLQLib_Low_SendYOffset, 0, esc("*b0Y")},
        {"Y offset 7", VOLQLib_Low_SendYOffset, 7, esc("*b7Y")},
        {"relative Y offset -1", VOLQLib_Low_SendYOffsetRelative, -1, ""},
        {"relative Y offset 0", VOLQLib_Low_SendYOffsetRelative, 0, esc("*b0Y")},
        {"relative Y offset 4", VOLQLib_Low_SendYOffsetRelative, 4, esc("*b+4Y")},
        {"relative X +5", VOLQLib_Low_SendMoveCAPXRelative, 5, esc("*p+5X")},
        {"relative X -5", VOLQLib_Low_SendMoveCAPXRelative, -5, esc("*p-5X")},
        {"relative Y 0", VOLQLib_Low_SendMoveCAPYRelative, 0, esc("*p0Y")},
        {"absolute Y", VOLQLib_Low_SendMoveCAPY, 12, esc("*p12Y")},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        Context context(&capture);
        EXPECT_EQ(c.send(context.handle, c.value), 0) << c.name;
        EXPECT_EQ(capture.all(), c.expected) << c.name;
    }
    VolqCapture capture;
    Context context(&capture);
    // Both axes share one escape sequence: the lower-case x keeps it open and the capital Y ends
    // it.
    ASSERT_EQ(VOLQLib_Low_SendMoveCAP(context.handle, 3, -4), 0);
    EXPECT_EQ(capture.all(), esc("*p3x-4Y"));
}

TEST(VolqWriter, TopOfPageAndRasterStart) {
    struct Case {
        int32_t a, b, c;
        int32_t x, y;
        std::string expected;
    };
    const std::string config = esc("*v6W") + bytes({2, 3, 0, 8, 8, 8});
    // Equal resolutions share one command, unequal ones take one for each axis. The rows show that
    // a = 1 leaves out the image configuration and b = 1 the resolution. No two rows differ in c
    // alone.
    const Case cases[] = {
        {0, 0, 0, 600, 600, esc("*t600R") + config},
        {0, 0, 0, 600, 300, esc("$r600X") + esc("$r300Y") + config},
        {1, 0, 1, 300, 300, esc("*t300R")},
        {0, 1, 1, 300, 300, config},
        {1, 1, 1, 300, 300, ""},
    };
    for (const Case& c : cases) {
        VolqCapture capture;
        Context context(&capture);
        VOLQLib_Low_SetGraphicResolution(context.handle, c.x, c.y);
        // Colour space, plane count and depths are stored in the context here, and the top of page
        // builds its image configuration from them.
        VOLQLib_Low_SetColorSpace(context.handle, 102);
        VOLQLib_Low_SetNumOfPlanes(context.handle, 3);
        for (int slot : {8, 9, 10})
            VOLQLib_Low_SetPixelDepth(context.handle, 8, slot);
        ASSERT_EQ(VOLQLib_Low_SendTopOfPage(context.handle, c.a, c.b, c.c), 0);
        EXPECT_EQ(capture.all(), c.expected) << c.a << c.b << c.c;
    }

    VolqCapture capture;
    Context context(&capture);
    ASSERT_EQ(VOLQLib_Low_SendStartRasterMode(context.handle), 0);
    VOLQLib_Low_SetCompressionMode(context.handle, 256);
    ASSERT_EQ(VOLQLib_Low_SendStartRasterMode(context.handle), 0);
    ASSERT_EQ(VOLQLib_Low_SendStartRasterMode2(context.handle, 3), 0);
    ASSERT_EQ(VOLQLib_Low_SendStartRasterMode2(context.handle, 3), 0);
    // Four starts give four *r1A commands, while *b2M and *b0M appear once each. Comparing the
    // joined text also fixes their order.
    EXPECT_EQ(capture.all(),
              esc("*r1A") + esc("*r1A") + esc("*b2M") + esc("*r1A") + esc("*b0M") + esc("*r1A"));
}

TEST(VolqWriter, TableFileIsSentWholeOrReported) {
    std::string folder = orv::test::makeTempDir("table");
    std::string path = folder + "/table.bin";
    {
        // The inner block closes the stream, so the bytes are on disk before the file is sent.
        std::ofstream out(path, std::ios::binary);
        // The length is given because the data holds a zero byte, where a plain string would end
        // after the first byte.
        out.write("\x01\x00\x02", 3);
    }
    VolqCapture capture;
    Context context(&capture);
    ASSERT_EQ(VOLQLib_Low_SendTableFile(context.handle, path.c_str()), 0);
    EXPECT_EQ(capture.all(), esc("$b3W") + bytes({1, 0, 2}));

    capture.writes.clear();
    // The failure text goes to stderr, so capturing has to start before the call.
    testing::internal::CaptureStderr();
    std::string missing = folder + "/missing.bin";
    EXPECT_EQ(VOLQLib_Low_SendTableFile(context.handle, missing.c_str()), -1);
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("ERROR! The image procesing talbe can't open '" + missing +
                           "'. (errno=2)(2) VOLQLib("),
              std::string::npos)
        << message;
    // The file is opened before a command goes out, so a missing one leaves no half-written table
    // in the stream.
    EXPECT_TRUE(capture.writes.empty());
}

} // namespace

// The exported ticket functions: type codes, truth rule, copy rules and the
// life of array handles.

#include "DVKLibrary/dvk_result_map.h"
#include "DVKLibrary/dvk_ticket.h"
#include "linkora/DVKLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Drives the exported ticket and array functions against a new ticket for each test, then checks
// the tables that turn lower-layer codes into library codes. A test stores a value or a typed
// placeholder under a key, reads it back through a getter and compares both the return code and
// the output. An array leaves the ticket as a handle of its own, which the test disposes itself.
// TearDown disposes whatever t holds, so a test that drops its ticket midway has to put a new one
// in t.
struct TicketFixture : ::testing::Test {
    Ticket* t = nullptr;
    void SetUp() override { ASSERT_EQ(DVK_TicketCreate(&t), kDVKSuccess); }
    void TearDown() override { DVK_TicketDispose(t); }
};

using DVKTicket = TicketFixture;

// The accepted codes are the single bits 1, 2, 4 and 8 (text, integer, Boolean, data), alone or
// with 256 added for an array: 260 is 256 + 4, an array of Booleans. Mixed bits such as 3 or 6 are
// refused, and so is 256 without an element kind.
TEST_F(DVKTicket, TypeCodesAndPlaceholders) {
    struct Case {
        uint32_t type;
        int32_t rc;
    } cases[] = {{1, 0},     {2, 0},     {4, 0},     {8, 0},      {257, 0},
                 {258, 0},   {260, 0},   {264, 0},   {0, 10553},  {3, 10553},
                 {5, 10553}, {6, 10553}, {7, 10553}, {256, 10553}};
    for (const auto& c : cases) {
        // The key carries the type code, so the reads below find the integer placeholder under
        // "k2" and the Boolean one under "k4".
        EXPECT_EQ(DVK_TicketSetAttribute(t, ("k" + std::to_string(c.type)).c_str(), c.type), c.rc)
            << c.type;
    }
    // An unanswered number reads as the placeholder with success.
    int32_t n = 0;
    EXPECT_EQ(DVK_TicketGetSInt32(t, "k2", &n), 0);
    EXPECT_EQ(n, INT32_MIN);
    // An unanswered Boolean reads as 0 with success.
    uint8_t b = 7;
    EXPECT_EQ(DVK_TicketGetBoolean(t, "k4", &b), 0);
    EXPECT_EQ(b, 0);
    // A key that was never set is an error, which is how a caller tells it from an unanswered
    // placeholder.
    EXPECT_EQ(DVK_TicketGetSInt32(t, "absent", &n), kDVKKeyAbsent);
}

// The setter and the text rule lean opposite ways: a stored byte other than 1 reads as 0, so 255
// is false, while an unfamiliar text such as "True" reads as 1.
TEST_F(DVKTicket, BooleanTruthRule) {
    const struct {
        uint8_t stored;
        uint8_t read;
    } setCases[] = {{1, 1}, {0, 0}, {2, 0}, {255, 0}};
    for (const auto& c : setCases) {
        ASSERT_EQ(DVK_TicketSetBoolean(t, "b", c.stored), 0);
        // Starting from 9, which no case expects, exposes a getter that reports success without
        // writing.
        uint8_t out = 9;
        ASSERT_EQ(DVK_TicketGetBoolean(t, "b", &out), 0);
        EXPECT_EQ(out, c.read) << int(c.stored);
    }
    // Texts as a response carries them: "FAILURE" and any other text read as 1.
    const struct {
        const char* text;
        uint8_t read;
    } textCases[] = {{"true", 1}, {"false", 0}, {"UNKNOWN", 0}, {"FAILURE", 1}, {"True", 1}};
    auto array = orv::pl::make<orv::pl::Array>();
    for (const auto& c : textCases) {
        // Goes below the exported setters to place a text under the key directly; the array gets
        // the same texts in the same order, so element i must read as row i does.
        dvk::toTkt(t)->set("x", orv::pl::str(c.text));
        array->append(orv::pl::str(c.text));
        uint8_t out = 9;
        ASSERT_EQ(DVK_TicketGetBoolean(t, "x", &out), 0);
        EXPECT_EQ(out, c.read) << c.text;
    }
    dvk::toTkt(t)->set("xs", array);
    DVKArray* a = nullptr;
    ASSERT_EQ(DVK_TicketGetArray(t, "xs", &a), 0);
    for (int32_t i = 0; i < 5; ++i) {
        uint8_t out = 9;
        ASSERT_EQ(DVK_ArrayGetBoolean(a, i, &out), 0);
        EXPECT_EQ(out, textCases[i].read) << textCases[i].text;
    }
    DVK_ArrayDispose(a);
}

TEST_F(DVKTicket, DataCopyRule) {
    const uint8_t five[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(DVK_TicketSetData(t, "d", five, 5), 0);
    EXPECT_EQ(DVK_TicketSetData(t, "neg", five, -1), kDVKNoMemory);

    int32_t len = 0;
    EXPECT_EQ(DVK_TicketGetData(t, "d", nullptr, &len), 0); // size query
    EXPECT_EQ(len, 5);

    uint8_t small[4] = {};
    // The length works both ways: capacity going in, full size coming out. A capacity of 4 for 5
    // bytes fails, yet still reports the 5 needed.
    len = 4;
    EXPECT_EQ(DVK_TicketGetData(t, "d", small, &len), kDVKBufferTooSmall);
    EXPECT_EQ(len, 5);

    uint8_t big[8];
    // The 0xEE fill makes the padding visible: with room for 8, the getter copies 5 bytes and must
    // zero the other 3, while the length says 5.
    std::memset(big, 0xEE, sizeof big);
    len = 8;
    EXPECT_EQ(DVK_TicketGetData(t, "d", big, &len), 0);
    const uint8_t expect[8] = {1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(big, expect, 8), 0);
    EXPECT_EQ(len, 5);

    EXPECT_EQ(DVK_TicketGetData(t, "d", nullptr, nullptr), 0);
    // Without a length the getter has no capacity to go by, so a real buffer counts as too small;
    // with both pointers null the call only confirms the key.
    EXPECT_EQ(DVK_TicketGetData(t, "d", big, nullptr), kDVKBufferTooSmall);
    EXPECT_EQ(DVK_TicketGetData(t, "absent", big, &len), kDVKKeyAbsent);
}

TEST_F(DVKTicket, CStringCopyRule) {
    ASSERT_EQ(DVK_TicketSetCString(t, "s", "UNKNOWN"), 0);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // The size includes the terminator, so 1 leaves room for an empty string and 4 for "UNK".
    // Cutting a text short is a success, unlike the data getter, and only size 0 is refused.
    EXPECT_EQ(DVK_TicketGetCString(t, "s", buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(DVK_TicketGetCString(t, "s", buf, 4), 0);
    EXPECT_STREQ(buf, "UNK");
    EXPECT_EQ(DVK_TicketGetCString(t, "s", buf, 0), kDVKBadParameter);

    // A number read as a string is a failure, and the buffer is left alone.
    ASSERT_EQ(DVK_TicketSetSInt32(t, "n", 5), 0);
    std::strcpy(buf, "keep");
    EXPECT_NE(DVK_TicketGetCString(t, "n", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "keep");
}

TEST_F(DVKTicket, ArraysOutliveTheirTicketAndCheckIndexes) {
    const int32_t values[] = {7, -1, INT32_MIN};
    ASSERT_EQ(DVK_TicketSetSInt32Array(t, "a", values, 3), 0);
    DVKArray* a = nullptr;
    ASSERT_EQ(DVK_TicketGetArray(t, "a", &a), 0);
    // Replacing the value leaves the handle's array as it was.
    ASSERT_EQ(DVK_TicketSetSInt32(t, "a", 1), 0);
    // The handle must keep its elements alive without the ticket. A new ticket follows at once,
    // since the rest of the test and TearDown use t.
    DVK_TicketDispose(t);
    t = nullptr;
    ASSERT_EQ(DVK_TicketCreate(&t), 0);

    EXPECT_EQ(DVK_ArrayGetCount(a), 3u);
    int32_t v = 0;
    EXPECT_EQ(DVK_ArrayGetSInt32(a, 2, &v), 0);
    EXPECT_EQ(v, INT32_MIN);
    // Index 3 equals the count, the first position past the end.
    EXPECT_EQ(DVK_ArrayGetSInt32(a, 3, &v), kDVKBadParameter);
    EXPECT_EQ(DVK_ArrayGetSInt32(a, -1, &v), kDVKBadParameter);
    EXPECT_EQ(DVK_ArrayGetCount(nullptr), 0u);
    DVK_ArrayDispose(a);

    ASSERT_EQ(DVK_TicketSetSInt32Array(t, "empty", nullptr, 0), 0);
    ASSERT_EQ(DVK_TicketGetArray(t, "empty", &a), 0);
    EXPECT_EQ(DVK_ArrayGetCount(a), 0u);
    DVK_ArrayDispose(a);

    // Placeholder arrays of each element kind.
    ASSERT_EQ(DVK_TicketSetAttribute(t, "sa", 257), 0);
    ASSERT_EQ(DVK_TicketSetAttribute(t, "ba", 260), 0);
    ASSERT_EQ(DVK_TicketSetAttribute(t, "da", 264), 0);
    char buf[16];
    // A placeholder array already has an element 0, which reads like the placeholder of its kind:
    // "UNKNOWN", 0 or empty data.
    ASSERT_EQ(DVK_TicketGetArray(t, "sa", &a), 0);
    EXPECT_EQ(DVK_ArrayGetCString(a, 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "UNKNOWN");
    EXPECT_EQ(DVK_ArrayGetCString(a, 0, buf, 0), kDVKBadParameter);
    DVK_ArrayDispose(a);
    uint8_t b = 9;
    ASSERT_EQ(DVK_TicketGetArray(t, "ba", &a), 0);
    EXPECT_EQ(DVK_ArrayGetBoolean(a, 0, &b), 0);
    EXPECT_EQ(b, 0);
    DVK_ArrayDispose(a);
    int32_t len = 0;
    ASSERT_EQ(DVK_TicketGetArray(t, "da", &a), 0);
    EXPECT_EQ(DVK_ArrayGetData(a, 0, nullptr, &len), 0);
    EXPECT_EQ(len, 0);
    DVK_ArrayDispose(a);
}

TEST_F(DVKTicket, TwoClassTwins) {
    ASSERT_EQ(DVK_TicketSet2ClassAttribute(t, "job1", "name", 1), 0);
    ASSERT_EQ(DVK_TicketSet2ClassAttribute(t, "job1", "count", 2), 0);
    char buf[16];
    int32_t n = 0;
    EXPECT_EQ(DVK_TicketGet2ClassCString(t, "job1", "name", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "UNKNOWN");
    EXPECT_EQ(DVK_TicketGet2ClassSInt32(t, "job1", "count", &n), 0);
    EXPECT_EQ(n, INT32_MIN);
    // An unknown class and an unknown name within a known class give the same code.
    EXPECT_EQ(DVK_TicketGet2ClassSInt32(t, "job2", "count", &n), kDVKKeyAbsent);
    EXPECT_EQ(DVK_TicketGet2ClassSInt32(t, "job1", "absent", &n), kDVKKeyAbsent);
    EXPECT_EQ(DVK_TicketSet2ClassAttribute(t, "job1", "bad", 3), kDVKBadParameter);
}

TEST(DVKTicketNull, NullArgumentsAreBadParameters) {
    Ticket* t = nullptr;
    int32_t n;
    EXPECT_EQ(DVK_TicketCreate(nullptr), kDVKBadParameter);
    EXPECT_EQ(DVK_TicketSetSInt32(nullptr, "k", 1), kDVKBadParameter);
    ASSERT_EQ(DVK_TicketCreate(&t), 0);
    EXPECT_EQ(DVK_TicketSetSInt32(t, nullptr, 1), kDVKBadParameter);
    // Nothing is stored under "k", so this also pins the order of checks: the null output is
    // reported before the absent key.
    EXPECT_EQ(DVK_TicketGetSInt32(t, "k", nullptr), kDVKBadParameter);
    EXPECT_EQ(DVK_TicketGetSInt32(nullptr, "k", &n), kDVKBadParameter);
    DVK_TicketDispose(t);
    DVK_TicketDispose(nullptr);
    DVK_ArrayDispose(nullptr);
}

TEST(DVKResultMaps, EveryLowerLayerCode) {
    // The position is the incoming code: 1 and 11 both become 15850, and 12 and 15 share 23998
    // with codes outside the table.
    const int32_t core[] = {0,    15850, 15851, 15831, 15832, 4150,  4157,  4112,
                            4156, 4131,  15834, 15850, 23998, 16001, 15852, 23998};
    for (int32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(dvk::LocalConvertCoreError(c), core[c]) << c;
    }
    EXPECT_EQ(dvk::LocalConvertCoreError(16), 23998);
    EXPECT_EQ(dvk::LocalConvertCoreError(-1), 23998);

    // The converters are not interchangeable: code 3 becomes 10502, 22998, -9589 or 22998
    // depending on which one is asked. Zero stays zero in all four.
    const struct {
        int32_t in, shared, device, tkt, search;
    } rows[] = {
        {0, 0, 0, 0, 0},
        {1, 22998, 22998, 10553, 10553},
        {2, 22998, 10554, 10554, 10554},
        {3, 10502, 22998, -9589, 22998},
        {4, 22998, 10502, 22998, 22998},
        {5, 22998, 22998, 22998, 22998},
        {11, 22998, 10502, 22998, 22998},
        {99, 22998, 22998, 22998, 22998},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(dvk::LocalConvertSharedInfoError(r.in), r.shared) << r.in;
        EXPECT_EQ(dvk::LocalConvertDeviceInfoError(r.in), r.device) << r.in;
        EXPECT_EQ(dvk::ConvertTktLibError(r.in), r.tkt) << r.in;
        EXPECT_EQ(dvk::LocalSearchErrorCodeToLibErrorCode(r.in), r.search) << r.in;
    }
}

} // namespace

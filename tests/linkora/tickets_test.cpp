/*
 * Checks the ticket library by storing values through its C-style calls and then looking at them
 * twice: through the matching getters and directly in the dictionary behind the handle. The Ticket
 * wrapper owns a handle for the length of a test and exposes that dictionary through its `t`
 * member. The serialisation tests share one route: fillEveryKind builds a ticket, serialise turns
 * it into bytes, and parse or an external Python script reads them back. Result codes are part of
 * what is tested, since the library tells absent keys, wrong kinds, bad arguments and unreadable
 * bytes apart.
 */
#include "DVKTicketLibrary/TktLib.h"
#include "test_support.h"

#include "plist/pl_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace orv::pl;

// Handed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace {

// A ticket released at the end of the test.
struct Ticket {
    // Null means there is nothing to dispose: after a failed parse, or when a test has disposed
    // the ticket itself.
    TktLibTicket* t = nullptr;
    Ticket() { EXPECT_EQ(TktLibCreateTicket(&t), kTktLibNoErr); }
    // Takes over the caller's reference without adding one; null is allowed.
    explicit Ticket(TktLibTicket* adopted) : t(adopted) {}
    ~Ticket() {
        if (t) {
            TktLibDisposeTicket(t);
        }
    }
    // Lets the wrapper be passed straight to the library calls. Ownership stays with the wrapper.
    operator TktLibTicket*() const { return t; }
};

// Serialises a ticket; the caller owns the bytes.
Ref<Data> serialise(TktLibTicket* t) {
    TktLibData* out = nullptr;
    EXPECT_EQ(TktLibCreateSerializedDataWithTicket(t, &out), kTktLibNoErr);
    // The create call hands its reference to the caller, so it is adopted rather than counted
    // again.
    return Ref<Data>::adopt(out);
}

// Parses bytes, expecting `result`; the ticket (or null) is returned.
Ticket parse(const void* bytes, size_t n, int32_t result) {
    auto d = data(bytes, n);
    // A non-null start value, so that a failed parse which never touches the output is noticed
    // below.
    TktLibTicket* out = reinterpret_cast<TktLibTicket*>(0x1);
    EXPECT_EQ(TktLibCreateTicketWithSerializedData(d.get(), &out), result);
    if (result != kTktLibNoErr) {
        EXPECT_EQ(out, nullptr) << "a failed parse must leave no ticket";
    }
    // Returned as a temporary, so C++17 builds the wrapper directly in the caller and the ticket
    // is disposed once.
    return Ticket(out);
}

// A ticket holding every value kind, including the SInt32 placeholder and a nested ticket.
void fillEveryKind(TktLibTicket* t) {
    ASSERT_EQ(TktLibSetCString(t, "com.orvane.pwl.Name", "Printer A"), kTktLibNoErr);
    ASSERT_EQ(TktLibSetCString(t, "Empty", ""), kTktLibNoErr);
    // The same number is the SInt32 placeholder, so this entry and a placeholder can't be told
    // apart by value.
    ASSERT_EQ(TktLibSetSInt32(t, "Min", INT32_MIN), kTktLibNoErr);
    ASSERT_EQ(TktLibSetSInt32(t, "Max", INT32_MAX), kTktLibNoErr);
    ASSERT_EQ(TktLibSetSInt32(t, "Minus1", -1), kTktLibNoErr);
    ASSERT_EQ(TktLibSetBoolean(t, "Yes", kTktLibBoolTrue), kTktLibNoErr);
    ASSERT_EQ(TktLibSetBoolean(t, "No", kTktLibBoolFalse), kTktLibNoErr);
    ASSERT_EQ(TktLibSetBoolean(t, "Failed", kTktLibBoolFailure), kTktLibNoErr);
    // Sets no value but a type, which stores the Boolean placeholder, the string UNKNOWN.
    ASSERT_EQ(TktLibSetAttribute(t, "Wanted", kTktLibTypeBoolean), kTktLibNoErr);
    // Contains a NUL and a byte outside ASCII, so treating the data as text would damage it.
    const uint8_t raw[] = {0x00, 0xff, 0x10};
    auto blob = data(raw, sizeof raw);
    ASSERT_EQ(TktLibSetCFData(t, "Blob", blob.get()), kTktLibNoErr);
    // Three elements of three kinds: a number, a string and data. RoundTripKeepsKeysKindsAndValues
    // relies on this count.
    auto arr = make<Array>();
    arr->append(num(7));
    arr->append(Ref<Object>(TktLibConvertBooleanNumToCFString(1)));
    arr->append(data("ab", 2));
    ASSERT_EQ(TktLibSetCFArray(t, "List", arr.get()), kTktLibNoErr);
    // The first call creates the nested ticket JobList, and the second adds to it.
    ASSERT_EQ(TktLibSet2ClassAttribute(t, "JobList", "JobHandleCount", kTktLibTypeSInt32),
              kTktLibNoErr);
    ASSERT_EQ(TktLibSet2ClassAttribute(t, "JobList", "JobName", kTktLibTypeCStringArray),
              kTktLibNoErr);
}

// Runs a program with an argument list; its exit status.
int run(const std::vector<std::string>& args) {
    // The pointers borrow from `args`, which outlives the call; the array must end with a null
    // pointer for the spawn.
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Looks the program up in PATH, so a bare name such as python3 will do.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal counts as -1, like one that couldn't be started, so 0 means a
    // normal exit with success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(TktLibBoolean, NumberToStoredStringAndBack) {
    // Four numbers have a stored spelling of their own; others, such as 5, become UNKNOWN and read
    // back as 0x80000000, so the original number is lost.
    struct Case {
        uint32_t number;
        const char* stored;
        uint32_t readBack;
    } cases[] = {
        {1, "true", 1},
        {0, "false", 0},
        {0x80000001u, "FAILURE", 0x80000001u},
        {0x80000000u, "UNKNOWN", 0x80000000u},
        {5, "UNKNOWN", 0x80000000u},
        {0xffffffffu, "UNKNOWN", 0x80000000u},
    };
    for (const auto& c : cases) {
        Ticket t;
        ASSERT_EQ(TktLibSetBoolean(t, "B", c.number), kTktLibNoErr);
        auto* s = as<String>(t.t->get("B"));
        ASSERT_NE(s, nullptr) << "Booleans are stored as strings";
        EXPECT_EQ(s->value(), c.stored) << c.number;
        // Starts at a value that no Boolean reads as, so a getter that reports success without
        // writing is caught.
        uint32_t back = 42;
        EXPECT_EQ(TktLibGetBoolean(t, "B", &back), kTktLibNoErr);
        EXPECT_EQ(back, c.readBack) << c.number;
        // The cast keeps the bit pattern: 0x80000001 arrives as a negative number and must still
        // convert to FAILURE, as it does in the setter.
        EXPECT_EQ(TktLibConvertBooleanNumToCFString(int32_t(c.number))->value(), c.stored);
    }
}

TEST(TktLibBoolean, StringToNumberIsExactAndCaseSensitive) {
    // Unrecognised text falls back to FAILURE, unlike an unrecognised number, which falls back to
    // UNKNOWN. Case and a trailing space count, so "True" and "true " both read as 0x80000001.
    struct Case {
        const char* text;
        uint32_t number;
    } cases[] = {
        {"true", 1},
        {"false", 0},
        {"UNKNOWN", 0x80000000u},
        {"FAILURE", 0x80000001u},
        {"True", 0x80000001u},
        {"TRUE", 0x80000001u},
        {"", 0x80000001u},
        {"true ", 0x80000001u},
    };
    for (const auto& c : cases) {
        Ticket t;
        // Written directly into the dictionary, because TktLibSetBoolean can't produce spellings
        // such as "TRUE".
        t.t->set("B", str(c.text));
        uint32_t n = 42;
        // Unrecognised text is not an error of the call; only the number shows the failure.
        EXPECT_EQ(TktLibGetBoolean(t, "B", &n), kTktLibNoErr);
        EXPECT_EQ(n, c.number) << '"' << c.text << '"';
        auto s = str(c.text);
        n = 42;
        EXPECT_EQ(TktLibConvertCFStringToBooleanNum(s.get(), &n), kTktLibNoErr);
        EXPECT_EQ(n, c.number) << '"' << c.text << '"';
    }
    uint32_t n = 0;
    EXPECT_EQ(TktLibConvertCFStringToBooleanNum(nullptr, &n), kTktLibParamErr);
}

TEST(TktLibPlaceholders, EveryTypeCodeStoresItsPlaceholder) {
    // Types 1 and 3 both spell UNKNOWN, but one stores it as data and the other as a string, so
    // the kind matters in the comparison.
    auto unknownData = [] { return Ref<Object>(data("UNKNOWN", 7)); };
    auto minNumber = [] { return Ref<Object>(num(INT32_MIN)); };
    auto unknownString = [] { return Ref<Object>(str("UNKNOWN")); };
    auto emptyData = [] { return Ref<Object>(make<Data>()); };
    auto arrayOf = [](Ref<Object> e) {
        auto a = make<Array>();
        a->append(e);
        return Ref<Object>(a);
    };
    // Codes 5 to 8 mirror 1 to 4: each stores an array with exactly one element, the placeholder
    // of the code four below it. Type 6, for example, holds an array with INT32_MIN.
    struct Case {
        int32_t type;
        Ref<Object> expected;
    } cases[] = {
        {1, unknownData()},
        {2, minNumber()},
        {3, unknownString()},
        {4, emptyData()},
        {5, arrayOf(unknownData())},
        {6, arrayOf(minNumber())},
        {7, arrayOf(unknownString())},
        {8, arrayOf(emptyData())},
    };
    for (const auto& c : cases) {
        Ticket t;
        ASSERT_EQ(TktLibSetAttribute(t, "K", c.type), kTktLibNoErr);
        ASSERT_NE(t.t->get("K"), nullptr);
        EXPECT_TRUE(equal(*t.t->get("K"), *c.expected)) << "type " << c.type;
    }
    // 0 and 9 lie just outside the valid range of 1 to 8.
    for (int32_t bad : {0, 9, -1, INT32_MIN}) {
        Ticket t;
        ASSERT_EQ(TktLibSetSInt32(t, "K", 5), kTktLibNoErr);
        EXPECT_EQ(TktLibSetAttribute(t, "K", bad), kTktLibParamErr) << bad;
        int32_t v = 0;
        EXPECT_EQ(TktLibGetSInt32(t, "K", &v), kTktLibNoErr);
        EXPECT_EQ(v, 5) << "a rejected type code must leave the old value";
    }
}

TEST(TktLibPlaceholders, SInt32PlaceholderReadsAsMostNegativeNumber) {
    Ticket t;
    ASSERT_EQ(TktLibSetAttribute(t, "K", kTktLibTypeSInt32), kTktLibNoErr);
    int32_t v = 0;
    EXPECT_EQ(TktLibGetSInt32(t, "K", &v), kTktLibNoErr);
    // Compared as a bit pattern: INT32_MIN converted to unsigned is 0x80000000, the same bits as
    // the unknown Boolean.
    EXPECT_EQ(uint32_t(v), 0x80000000u);
}

TEST(TktLibCString, CopiesIntoBufferCutAndTerminated) {
    // The length includes the terminator. UNKNOWN has 7 characters, so a length of 4 keeps "UNK",
    // 7 still loses the last letter, and 8 is the first that holds it all.
    struct Case {
        const char* value;
        uint32_t length;
        const char* expected;
    } cases[] = {
        {"UNKNOWN", 1, ""},
        {"UNKNOWN", 4, "UNK"},
        {"UNKNOWN", 7, "UNKNOW"},
        {"UNKNOWN", 8, "UNKNOWN"},
        {"UNKNOWN", 16, "UNKNOWN"},
        {"", 1, ""},
        {"", 16, ""},
    };
    for (const auto& c : cases) {
        Ticket t;
        ASSERT_EQ(TktLibSetCString(t, "S", c.value), kTktLibNoErr);
        ASSERT_NE(as<Data>(t.t->get("S")), nullptr) << "C strings are stored as data";
        EXPECT_EQ(as<Data>(t.t->get("S"))->size(), std::strlen(c.value)) << "no NUL stored";
        // Four extra bytes behind the length given to the library serve as a guard against writes
        // past the end.
        std::vector<char> buf(c.length + 4, 'x');
        EXPECT_EQ(TktLibGetCString(t, "S", buf.data(), c.length), kTktLibNoErr);
        EXPECT_STREQ(buf.data(), c.expected) << c.value << " into " << c.length;
        for (uint32_t i = std::strlen(c.expected); i < c.length; ++i) {
            EXPECT_EQ(buf[i], '\0') << "the whole buffer is zero-filled";
        }
        EXPECT_EQ(buf[c.length], 'x') << "nothing written past the buffer";

        // Filled again so that the conversion call is judged by its own output and not by what the
        // getter left there.
        std::fill(buf.begin(), buf.end(), 'x');
        auto d = data(c.value, std::strlen(c.value));
        EXPECT_EQ(TktLibConvertCFDataToCString(d.get(), buf.data(), int32_t(c.length)),
                  kTktLibNoErr);
        EXPECT_STREQ(buf.data(), c.expected);
    }
}

TEST(TktLibCString, RefusesWhatItCannotCopyAndLeavesBufferAlone) {
    Ticket t;
    ASSERT_EQ(TktLibSetSInt32(t, "Number", 12), kTktLibNoErr);
    ASSERT_EQ(TktLibSetCString(t, "S", "abc"), kTktLibNoErr);
    char buf[8];
    // The marker bytes are checked after all the refused calls, so a write by any one of them
    // shows up.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(TktLibGetCString(t, "Number", buf, sizeof buf), kTktLibParamErr)
        << "a number is not a C string and must not read as success";
    // With no room even for the terminator, the call fails instead of reporting an empty string.
    EXPECT_EQ(TktLibGetCString(t, "S", buf, 0), kTktLibParamErr);
    EXPECT_EQ(TktLibGetCString(t, "Absent", buf, sizeof buf), kTktLibNotFoundErr);
    auto d = data("abc", 3);
    // This length is signed, so negative values can arrive and must not turn into huge unsigned
    // ones.
    for (int32_t len : {0, -1, INT32_MIN}) {
        EXPECT_EQ(TktLibConvertCFDataToCString(d.get(), buf, len), kTktLibParamErr) << len;
    }
    EXPECT_EQ(TktLibConvertCFDataToCString(nullptr, buf, 8), kTktLibParamErr);
    for (char c : buf) {
        EXPECT_EQ(c, 'x');
    }

    TktLibData* made = TktLibCreateCFDataWithCString("hello");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->bytes(), made->bytes() + made->size()), "hello");
    // The caller owns the data a create call returns, unlike data handed out by a getter.
    made->release();
    EXPECT_EQ(TktLibCreateCFDataWithCString(nullptr), nullptr);
}

TEST(TktLibGetters, ReportAbsentWrongKindAndBadArguments) {
    Ticket t;
    ASSERT_EQ(TktLibSetCString(t, "S", "abc"), kTktLibNoErr);
    ASSERT_EQ(TktLibSetSInt32(t, "N", 3), kTktLibNoErr);
    // Stored directly because the setter takes only 32 bits. Cut to 32 bits, 1 << 32 would read as
    // 0 and INT32_MIN - 1 as INT32_MAX, so a getter that truncates would seem to succeed.
    t.t->set("Wide", num(int64_t(1) << 32));
    t.t->set("Below", num(int64_t(INT32_MIN) - 1));
    int32_t n = 0;
    uint32_t b = 0;
    TktLibData* d = nullptr;
    TktLibArray* a = nullptr;
    TktLibTicket* nested = nullptr;
    // The calls run while this table is being filled, from top to bottom; the loop below only
    // compares their results. A number out of range counts as not found, whereas a value of
    // another kind is a parameter error.
    struct Case {
        const char* what;
        int32_t result;
        int32_t expected;
    } cases[] = {
        {"SInt32 absent", TktLibGetSInt32(t, "X", &n), kTktLibNotFoundErr},
        {"SInt32 wider than 32 bits", TktLibGetSInt32(t, "Wide", &n), kTktLibNotFoundErr},
        {"SInt32 below 32 bits", TktLibGetSInt32(t, "Below", &n), kTktLibNotFoundErr},
        {"SInt32 of data", TktLibGetSInt32(t, "S", &n), kTktLibParamErr},
        {"Boolean of a number", TktLibGetBoolean(t, "N", &b), kTktLibParamErr},
        {"Boolean absent", TktLibGetBoolean(t, "X", &b), kTktLibNotFoundErr},
        {"data of a number", TktLibGetCFData(t, "N", &d), kTktLibParamErr},
        {"array of data", TktLibGetCFArray(t, "S", &a), kTktLibParamErr},
        {"ticket of a number", TktLibGetTicket(t, "N", &nested), kTktLibParamErr},
        {"ticket absent", TktLibGetTicket(t, "X", &nested), kTktLibNotFoundErr},
        {"non-ASCII key", TktLibGetSInt32(t, "N\xc3\xa9", &n), kTktLibMemErr},
        {"non-ASCII key set", TktLibSetSInt32(t, "\xff", 1), kTktLibMemErr},
        {"null ticket", TktLibGetSInt32(nullptr, "N", &n), kTktLibParamErr},
        {"null key", TktLibGetSInt32(t, nullptr, &n), kTktLibParamErr},
        {"null out", TktLibGetSInt32(t, "N", nullptr), kTktLibParamErr},
        {"null value", TktLibSetCString(t, "S", nullptr), kTktLibParamErr},
        {"null data", TktLibSetCFData(t, "S", nullptr), kTktLibParamErr},
        {"null create", TktLibCreateTicket(nullptr), kTktLibParamErr},
        {"null dispose", TktLibDisposeTicket(nullptr), kTktLibParamErr},
        {"ticket in itself", TktLibSetTicket(t, "Self", t), kTktLibParamErr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // The output pointers must still be null after the failed getters.
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(nested, nullptr);
    // The four are S, N, Wide and Below; neither the refused setters nor the attempt to nest the
    // ticket in itself added or removed an entry.
    EXPECT_EQ(t.t->size(), 4u) << "failed calls store nothing";
}

TEST(TktLibGetters, HandOutStoredObjectsWithoutNewReference) {
    Ticket t;
    auto blob = data("xy", 2);
    auto arr = make<Array>();
    ASSERT_EQ(TktLibSetCFData(t, "D", blob.get()), kTktLibNoErr);
    ASSERT_EQ(TktLibSetCFArray(t, "A", arr.get()), kTktLibNoErr);
    // One reference belongs to `blob` here and one to the ticket. The getter adds none, so the
    // count stays at 2 and falls to 1 when the ticket goes.
    EXPECT_EQ(blob->refCount(), 2) << "the ticket takes its own reference";
    TktLibData* d = nullptr;
    TktLibArray* a = nullptr;
    ASSERT_EQ(TktLibGetCFData(t, "D", &d), kTktLibNoErr);
    ASSERT_EQ(TktLibGetCFArray(t, "A", &a), kTktLibNoErr);
    EXPECT_EQ(d, blob.get());
    EXPECT_EQ(a, arr.get());
    EXPECT_EQ(blob->refCount(), 2);
    TktLibDisposeTicket(t.t);
    // Keeps the wrapper's destructor from disposing the same ticket a second time.
    t.t = nullptr;
    EXPECT_EQ(blob->refCount(), 1) << "disposing the ticket drops its reference";
}

TEST(TktLibTwoClass, SettingTwiceFillsOneNestedTicket) {
    Ticket t;
    ASSERT_EQ(TktLibSet2ClassAttribute(t, "C", "K1", kTktLibTypeSInt32), kTktLibNoErr);
    // Kept to compare identity later: a nested ticket that was replaced, not extended, would have
    // another address and would have lost K1.
    TktLibTicket* first = nullptr;
    ASSERT_EQ(TktLibGetTicket(t, "C", &first), kTktLibNoErr);
    ASSERT_EQ(TktLibSet2ClassAttribute(t, "C", "K2", kTktLibTypeBoolean), kTktLibNoErr);
    TktLibTicket* nested = nullptr;
    ASSERT_EQ(TktLibGetTicket(t, "C", &nested), kTktLibNoErr);
    EXPECT_EQ(nested, first) << "the existing nested ticket is reused";
    EXPECT_EQ(t.t->size(), 1u);
    EXPECT_EQ(nested->size(), 2u);

    int32_t n = 0;
    uint32_t b = 0;
    EXPECT_EQ(TktLibGet2ClassSInt32(t, "C", "K1", &n), kTktLibNoErr);
    EXPECT_EQ(n, INT32_MIN);
    EXPECT_EQ(TktLibGet2ClassBoolean(t, "C", "K2", &b), kTktLibNoErr);
    EXPECT_EQ(b, kTktLibBoolUnknown);
    // A missing class and a missing key within an existing class give the same result.
    EXPECT_EQ(TktLibGet2ClassSInt32(t, "Absent", "K1", &n), kTktLibNotFoundErr);
    EXPECT_EQ(TktLibGet2ClassSInt32(t, "C", "Absent", &n), kTktLibNotFoundErr);

    // An unknown type code leaves no new nested ticket behind.
    EXPECT_EQ(TktLibSet2ClassAttribute(t, "D", "K", 99), kTktLibParamErr);
    EXPECT_FALSE(t.t->contains("D"));

    // `nested` is the stored object itself, so what is written through it is visible to the
    // two-class getters on the outer ticket.
    ASSERT_EQ(TktLibSetCString(nested, "S", "abcdef"), kTktLibNoErr);
    char buf[4];
    EXPECT_EQ(TktLibGet2ClassCString(t, "C", "S", buf, sizeof buf), kTktLibNoErr);
    EXPECT_STREQ(buf, "abc");
    TktLibData* d = nullptr;
    TktLibArray* a = nullptr;
    // The C string can also be fetched as data because that is how it is stored; asking for it as
    // an array is a wrong kind.
    EXPECT_EQ(TktLibGet2ClassCFData(t, "C", "S", &d), kTktLibNoErr);
    EXPECT_EQ(TktLibGet2ClassCFArray(t, "C", "S", &a), kTktLibParamErr);
}

TEST(TktLibTwoClass, ClassKeyHoldingAnotherKindIsRefused) {
    Ticket t;
    ASSERT_EQ(TktLibSetSInt32(t, "Num", 1), kTktLibNoErr);
    ASSERT_EQ(TktLibSetAttribute(t, "Arr", kTktLibTypeSInt32Array), kTktLibNoErr);
    // The key K exists in neither, yet the result is a parameter error and not "not found",
    // because the kind of the class value is checked first.
    for (const char* cls : {"Num", "Arr"}) {
        EXPECT_EQ(TktLibSet2ClassAttribute(t, cls, "K", kTktLibTypeSInt32), kTktLibParamErr);
        int32_t n = 0;
        uint32_t b = 0;
        char buf[8];
        TktLibData* d = nullptr;
        TktLibArray* a = nullptr;
        EXPECT_EQ(TktLibGet2ClassSInt32(t, cls, "K", &n), kTktLibParamErr) << cls;
        EXPECT_EQ(TktLibGet2ClassBoolean(t, cls, "K", &b), kTktLibParamErr) << cls;
        EXPECT_EQ(TktLibGet2ClassCString(t, cls, "K", buf, 8), kTktLibParamErr) << cls;
        EXPECT_EQ(TktLibGet2ClassCFData(t, cls, "K", &d), kTktLibParamErr) << cls;
        EXPECT_EQ(TktLibGet2ClassCFArray(t, cls, "K", &a), kTktLibParamErr) << cls;
    }
    // The refused set must not replace the number or the array with a new nested ticket.
    EXPECT_NE(as<Integer>(t.t->get("Num")), nullptr) << "the stored value is left as it was";
    EXPECT_NE(as<Array>(t.t->get("Arr")), nullptr);
}

TEST(TktLibSerialise, RoundTripKeepsKeysKindsAndValues) {
    Ticket t;
    fillEveryKind(t);
    auto bytes = serialise(t);
    ASSERT_TRUE(bytes);
    // Guards the comparison below, which reads 8 bytes.
    ASSERT_GE(bytes->size(), 8u);
    EXPECT_EQ(std::memcmp(bytes->bytes(), "bplist00", 8), 0);

    Ticket back = parse(bytes->bytes(), bytes->size(), kTktLibNoErr);
    ASSERT_NE(back.t, nullptr);
    // Compares contents, as the parsed ticket consists of new objects.
    EXPECT_TRUE(equal(*t.t, *back.t));
    int32_t n = 0;
    EXPECT_EQ(TktLibGetSInt32(back, "Min", &n), kTktLibNoErr);
    EXPECT_EQ(n, INT32_MIN);
    EXPECT_EQ(TktLibGetSInt32(back, "Minus1", &n), kTktLibNoErr);
    EXPECT_EQ(n, -1);
    char buf[32];
    EXPECT_EQ(TktLibGetCString(back, "com.orvane.pwl.Name", buf, sizeof buf), kTktLibNoErr);
    EXPECT_STREQ(buf, "Printer A");
    uint32_t b = 0;
    EXPECT_EQ(TktLibGetBoolean(back, "Failed", &b), kTktLibNoErr);
    EXPECT_EQ(b, kTktLibBoolFailure);
    EXPECT_EQ(TktLibGet2ClassSInt32(back, "JobList", "JobHandleCount", &n), kTktLibNoErr);
    EXPECT_EQ(n, INT32_MIN);

    // Parsed tickets are ordinary mutable tickets.
    EXPECT_EQ(TktLibSet2ClassAttribute(back, "JobList", "JobOwner", 1), kTktLibNoErr);
    TktLibArray* a = nullptr;
    ASSERT_EQ(TktLibGetCFArray(back, "List", &a), kTktLibNoErr);
    // Appends to the parsed array in place: the three elements from fillEveryKind and this one
    // make four.
    a->append(num(1));
    EXPECT_EQ(a->size(), 4u);
}

TEST(TktLibSerialise, ParsesXmlAndRejectsWhatIsNotATicket) {
    Ticket t;
    fillEveryKind(t);
    std::vector<uint8_t> xml;
    // Encoded through the property list codec directly, since TktLib's own serialiser writes the
    // binary form; parsing has to accept both.
    ASSERT_TRUE(encode(*t.t, Format::Xml, &xml));
    Ticket fromXml = parse(xml.data(), xml.size(), kTktLibNoErr);
    ASSERT_NE(fromXml.t, nullptr);
    EXPECT_TRUE(equal(*t.t, *fromXml.t));

    auto arr = make<Array>();
    arr->append(num(1));
    std::vector<uint8_t> arrayRoot;
    ASSERT_TRUE(encode(*arr, Format::Binary, &arrayRoot));
    // A valid property list whose root isn't a dictionary is a parameter error, while bytes that
    // can't be decoded are a parse error.
    parse(arrayRoot.data(), arrayRoot.size(), kTktLibParamErr);

    const char garbage[] = "\x13\x37 not a property list \x00\xff";
    parse(garbage, sizeof garbage, kTktLibParseErr);
    // The header alone, with no objects or trailer behind it.
    parse("bplist00", 8, kTktLibParseErr);
    // Data of zero length is unreadable input and gives a parse error; a null data pointer is a
    // bad argument.
    auto empty = make<Data>();
    TktLibTicket* out = nullptr;
    EXPECT_EQ(TktLibCreateTicketWithSerializedData(empty.get(), &out), kTktLibParseErr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(TktLibCreateTicketWithSerializedData(nullptr, &out), kTktLibParamErr);
    TktLibData* d = nullptr;
    EXPECT_EQ(TktLibCreateSerializedDataWithTicket(nullptr, &d), kTktLibParamErr);
}

TEST(TktLibMerge, SourceValuesWinAndAreShared) {
    Ticket dst, src;
    ASSERT_EQ(TktLibSetSInt32(dst, "Shared", 1), kTktLibNoErr);
    ASSERT_EQ(TktLibSetSInt32(dst, "OnlyDst", 2), kTktLibNoErr);
    // Also changes the kind of the value, from a number to data, so the merge has to replace the
    // entry as a whole.
    ASSERT_EQ(TktLibSetCString(src, "Shared", "from source"), kTktLibNoErr);
    ASSERT_EQ(TktLibSetBoolean(src, "OnlySrc", 1), kTktLibNoErr);
    ASSERT_EQ(TktLibMergeTicket(dst, src), kTktLibNoErr);
    // Shared, OnlyDst and OnlySrc: the common key is counted once.
    EXPECT_EQ(dst.t->size(), 3u);
    EXPECT_EQ(dst.t->get("Shared"), src.t->get("Shared")) << "values are shared, not copied";
    char buf[32];
    EXPECT_EQ(TktLibGetCString(dst, "Shared", buf, sizeof buf), kTktLibNoErr);
    EXPECT_STREQ(buf, "from source");

    Ticket empty;
    ASSERT_EQ(TktLibMergeTicket(dst, empty), kTktLibNoErr);
    EXPECT_EQ(dst.t->size(), 3u);
    // Source and destination are the same dictionary here, so the merge must cope with reading and
    // writing one ticket at once.
    ASSERT_EQ(TktLibMergeTicket(dst, dst), kTktLibNoErr);
    EXPECT_EQ(dst.t->size(), 3u);
    EXPECT_EQ(TktLibMergeTicket(nullptr, src), kTktLibParamErr);
    EXPECT_EQ(TktLibMergeTicket(dst, nullptr), kTktLibParamErr);
}

// A second, independent reader must see a serialised ticket as the binary
// property list it claims to be, with data, integers and strings kept apart.
TEST(TktLibSerialise, SecondReaderSeesBinaryPropertyList) {
    Ticket t;
    fillEveryKind(t);
    auto bytes = serialise(t);
    ASSERT_TRUE(bytes);
    std::string path = orv::test::makeTempDir("ticket") + "/ticket.bplist";
    {
        // The inner scope closes the file, so all bytes are written out before the script opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->bytes()), std::streamsize(bytes->size()));
    }
    std::string script = orv::test::sourceDir() + "/tests/linkora/check_ticket_plist.py";
    // A missing python3 gives a non-zero result as well, so the test then fails rather than being
    // skipped.
    EXPECT_EQ(run({"python3", script, path}), 0);
}

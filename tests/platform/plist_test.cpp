/*
 * Checks the property-list codec in its binary and XML formats. One sample tree is encoded,
 * decoded and compared in both formats, and its binary form is also read by Python as an
 * independent judge. Other tests feed the decoder damaged, too deep or ambiguous input, and check
 * that files are replaced and failures reported. Refused input gives a null object, not an
 * exception.
 */
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <string>

using namespace orv::pl;

namespace {

Ref<Dictionary> everyKind() {
    auto root = make<Dictionary>();
    // Data made of readable letters, next to strings of the same sort, so a codec that mixes up
    // the two kinds is noticed.
    root->set("data", data("UNKNOWN", 7));
    root->set("empty", make<Data>());
    root->set("string", str("FAILURE"));
    root->set("min", num(INT32_MIN));
    root->set("max", num(INT32_MAX));
    // The cast comes before the shift because 1 << 40 would overflow a 32-bit int; the value
    // itself needs more than 32 bits.
    root->set("wide", num(int64_t(1) << 40));
    root->set("neg64", num(-5));
    root->set("real", make<Real>(0.5));
    root->set("yes", boolean(true));
    root->set("when", make<Date>(12345.0)); // XML dates carry whole seconds
    auto arr = make<Array>();
    arr->append(num(INT32_MIN));
    arr->append(str("UNKNOWN"));
    arr->append(make<Data>());
    root->set("array", arr);
    auto nested = make<Dictionary>();
    nested->set("inner", num(7));
    root->set("nested", nested);
    return root;
}

} // namespace

class PlistRoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(PlistRoundTrip, EveryKindSurvives) {
    auto root = everyKind();
    std::vector<uint8_t> bytes;
    std::string err;
    ASSERT_TRUE(encode(*root, GetParam(), &bytes, &err)) << err;
    if (GetParam() == Format::Binary) {
        // Binary files start with these eight bytes. The XML run skips the check.
        ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    }
    Ref<Object> back = decode(bytes.data(), bytes.size(), &err);
    ASSERT_TRUE(back) << err;
    EXPECT_TRUE(equal(*root, *back));
    auto* d = as<Dictionary>(back.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(as<Integer>(d->get("min"))->value(), INT32_MIN);
    EXPECT_NE(as<Data>(d->get("data")), nullptr) << "data must stay data";
    EXPECT_NE(as<String>(d->get("string")), nullptr) << "strings must stay strings";
}

INSTANTIATE_TEST_SUITE_P(Formats, PlistRoundTrip, ::testing::Values(Format::Binary, Format::Xml));

TEST(PlistCodec, RejectsGarbageAndHostileInput) {
    std::string err;
    const std::string cases[] = {
        "not a plist",
        "bplist00",
        std::string("bplist00\xff\xff\xff\xff\xff\xff\xff\xff", 16),
        "<plist><dict><key>a</key>",
    };
    // The cases are plain text, a binary header with nothing after it, a header followed by eight
    // 0xff bytes, and XML that breaks off inside a dictionary.
    for (const auto& c : cases) {
        EXPECT_FALSE(decode(c.data(), c.size(), &err)) << c;
    }
    EXPECT_FALSE(decode(nullptr, 0, &err));

    // A tree deeper than the limit is refused rather than walked.
    Ref<Object> deep = make<Array>();
    // Wraps the first array 80 times, giving 81 nested levels: beyond the default limit, but
    // within the 100 allowed further down.
    for (int i = 0; i < 80; ++i) {
        auto outer = make<Array>();
        outer->append(deep);
        deep = outer;
    }
    std::vector<uint8_t> bytes;
    // Encoding succeeds at this depth, so the refusal that follows comes from the decoder's limit
    // and not from bad bytes.
    ASSERT_TRUE(encode(*deep, Format::Binary, &bytes));
    EXPECT_FALSE(decode(bytes.data(), bytes.size(), &err));
    DecodeLimits roomy;
    roomy.maxDepth = 100;
    EXPECT_TRUE(decode(bytes.data(), bytes.size(), &err, roomy));
}

// A second, independent reader must agree on what we wrote, negative 32-bit
// numbers included.
TEST(PlistCodec, BinaryOutputReadsInPython) {
    auto root = everyKind();
    std::string dir = orv::test::makeTempDir("py");
    std::string path = dir + "/t.plist";
    std::string err;
    ASSERT_TRUE(writeFile(path, *root, Format::Binary, &err)) << err;
    // Only a missing interpreter may skip; whatever Python says about our
    // file after that (a refusal included) is the test's verdict.
    std::string version;
    if (orv::test::runProgram({"python3", "--version"}, &version) != 0) {
        ORV_MISSING_PREREQUISITE("python3 not available: " << version);
    }
    std::string out;
    int rc = orv::test::runProgram(
        {"python3", "-c",
         "import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb')); "
         "print(d['min'], d['array'][0], type(d['data']).__name__, d['string'], "
         "d['nested']['inner'])",
         path},
        &out);
    EXPECT_EQ(rc, 0) << out;
    // Python names its byte type "bytes", which proves that data did not turn into text, and both
    // lowest 32-bit numbers keep their sign.
    EXPECT_EQ(out, "-2147483648 -2147483648 bytes FAILURE 7\n");
}

TEST(PlistCodec, FileWriteIsAtomicAndReadable) {
    std::string dir = orv::test::makeTempDir("file");
    std::string path = dir + "/a.plist";
    auto root = make<Dictionary>();
    root->set("k", str("v1"));
    ASSERT_TRUE(writeFile(path, *root, Format::Xml));
    root->set("k", str("v2"));
    // Writes over the XML file in the other format; the read that follows is not told which format
    // to expect.
    ASSERT_TRUE(writeFile(path, *root, Format::Binary));
    auto back = readFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(as<String>(as<Dictionary>(back.get())->get("k"))->value(), "v2");
    EXPECT_FALSE(readFile(dir + "/missing.plist"));
    EXPECT_FALSE(writeFile(dir + "/no/such/dir/a.plist", *root, Format::Xml));
}

TEST(PlistCodec, RefusesBinaryKeyWithEmbeddedNul) {
    // { "\u00e9\u0000x": 1 }, the key written as UTF-16.
    const uint8_t bytes[] = {0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd1, 0x01, 0x02,
                             0x63, 0x00, 0xe9, 0x00, 0x00, 0x00, 0x78, 0x10, 0x01, 0x08, 0x0b,
                             0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14};
    std::string err;
    // A key cut off at its NUL would pass for a different, shorter key, so the whole input is
    // refused with a reason.
    EXPECT_FALSE(decode(bytes, sizeof bytes, &err));
    EXPECT_FALSE(err.empty());
}

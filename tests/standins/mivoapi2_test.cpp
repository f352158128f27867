// The stand-in media-information library's own contract: loading, selection
// order, encodings and the failure switch.

#include "mivo_fixture.h"
#include "mivoapi2.h"
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace orv::mivo::test;
using orv::pl::num;
using orv::pl::str;

namespace {

// Loads in the two steps the library asks for: a call with a null buffer returns the size, then a
// second call for the same path fills a buffer of that size and returns 1. An empty vector means
// that the file was refused.
std::vector<uint8_t> load(const std::string& path) {
    int size = mivo3GetMediaData(path.c_str(), nullptr);
    if (size <= 0) {
        return {};
    }
    std::vector<uint8_t> data(size_t(size), 0);
    EXPECT_EQ(mivo3GetMediaData(path.c_str(), data.data()), 1);
    return data;
}

class MivoApi : public ::testing::Test {
protected:
    void SetUp() override { dir_ = orv::test::makeTempDir("api"); }
    // Files written under the default name replace each other, so a test that needs two at once
    // gives the second a name.
    std::string write(const MediaFileSpec& spec, const std::string& name = "m.plist") {
        std::string path = dir_ + "/" + name;
        writeMediaFile(path, spec);
        return path;
    }
    std::string dir_;
};

TEST_F(MivoApi, FillingNeedsTheSizeQueryForTheSamePathFirst) {
    std::string a = write(fixtureMedia("UTF-8"), "a.plist");
    std::string b = write(fixtureMedia("UTF-8"), "b.plist");
    std::vector<uint8_t> buf(1 << 16, 0);
    // Nothing has asked for the size yet, so the fill is refused although the file is good.
    EXPECT_EQ(mivo3GetMediaData(a.c_str(), buf.data()), 0);
    ASSERT_GT(mivo3GetMediaData(a.c_str(), nullptr), 0);
    // The size query before this was for a.plist and does not count for b.plist, even though both
    // files have the same content.
    EXPECT_EQ(mivo3GetMediaData(b.c_str(), buf.data()), 0);
    EXPECT_EQ(buf, std::vector<uint8_t>(1 << 16, 0)); // untouched
    EXPECT_EQ(mivo3GetMediaData((dir_ + "/none.plist").c_str(), nullptr), 0);
    EXPECT_EQ(mivo3GetMediaData(nullptr, nullptr), 0);

    // A zeroed buffer (a fill that never happened) answers nothing.
    EXPECT_EQ(mivo3FilterMediumHint(buf.data(), MIVO_HINT_LISTED, 1), 0);
    uint32_t hrmp = 0;
    EXPECT_EQ(mivo3HrmpID(buf.data(), 1, &hrmp), 0);
}

TEST_F(MivoApi, MalformedFilesAreRefused) {
    struct Case {
        const char* what;
        void (*edit)(orv::pl::Dictionary& root);
    } cases[] = {
        {"encoding", [](orv::pl::Dictionary& r) { r.set("NameEncoding", str("UTF-16")); }},
        {"version", [](orv::pl::Dictionary& r) { r.set("FormatVersion", num(2)); }},
        {"media not an array", [](orv::pl::Dictionary& r) { r.set("Media", str("x")); }},
        {"id too large",
         [](orv::pl::Dictionary& r) {
             // The pointers lead into the tree under `root`, so this edit changes the dictionary
             // that is written out below.
             auto* m = orv::pl::as<orv::pl::Dictionary>(
                 orv::pl::as<orv::pl::Array>(r.get("Media"))->at(0));
             // 0x10000 is 65536, one more than the uint16_t in which mivo3MediumID returns an id
             // can hold.
             m->set("ID", num(0x10000));
         }},
        {"three reso words",
         [](orv::pl::Dictionary& r) {
             auto* m = orv::pl::as<orv::pl::Dictionary>(
                 orv::pl::as<orv::pl::Array>(r.get("Media"))->at(0));
             auto* mode = orv::pl::as<orv::pl::Dictionary>(
                 orv::pl::as<orv::pl::Array>(m->get("Modes"))->at(0));
             auto* met = orv::pl::as<orv::pl::Dictionary>(
                 orv::pl::as<orv::pl::Array>(mode->get("Methods"))->at(0));
             auto words = orv::pl::make<orv::pl::Array>();
             words->append(num(1));
             met->set("ResoParam", words);
         }},
        {"unknown failure switch",
         [](orv::pl::Dictionary& r) {
             auto fail = orv::pl::make<orv::pl::Dictionary>();
             // The keys of Fail are names of the library's functions, as in the mivo3PaperSource
             // test below. This one names no function, so the whole file is refused rather than
             // the entry ignored.
             fail->set("mivo3Nothing", orv::pl::boolean(true));
             r.set("Fail", fail);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh, valid file for each case, so that the case's own edit is the only reason for
        // the refusal.
        auto root = mediaFile(fixtureMedia("UTF-8"));
        c.edit(*root);
        std::string path = dir_ + "/bad.plist";
        ASSERT_TRUE(orv::pl::writeFile(path, *root, orv::pl::Format::Xml));
        EXPECT_EQ(mivo3GetMediaData(path.c_str(), nullptr), 0);
    }

    // A legacy name that its code page cannot hold.
    MediaFileSpec spec = fixtureMedia("Legacy");
    spec.media[0].names["JA"] = str("Ω€ü");  // no Shift_JIS form for all of them
    spec.media[0].names["EN"] = str("普通"); // not ISO 8859-1
    EXPECT_EQ(mivo3GetMediaData(write(spec).c_str(), nullptr), 0);

    // XML that stops in the middle of a key: here the parser fails, while the cases above parse
    // and fail on their content.
    std::ofstream(dir_ + "/junk.plist") << "<plist><dict><key>";
    EXPECT_EQ(mivo3GetMediaData((dir_ + "/junk.plist").c_str(), nullptr), 0);
}

TEST_F(MivoApi, ModeDependentCallsAnswerOnlyForTheSelection) {
    auto data = load(write(fixtureMedia("UTF-8")));
    ASSERT_FALSE(data.empty());
    // Points at the storage of `data`, which must stay alive and keep its size while `d` is in
    // use.
    void* d = data.data();
    uint32_t hint = 0;
    // Nothing selected yet.
    EXPECT_EQ(mivo3SupportedPrintMethod(d, 1), 0);
    EXPECT_EQ(mivo3OptimizeModeHint(d, 1, &hint), 0);
    // A mode the medium does not have is refused and clears the selection.
    ASSERT_EQ(mivo3FilterOptimizeMode(d, 1, 2), 1);
    EXPECT_EQ(mivo3SupportedPrintMethod(d, 1), 3);
    EXPECT_EQ(mivo3FilterOptimizeMode(d, 1, 8), 0);
    EXPECT_EQ(mivo3SupportedPrintMethod(d, 1), 0);
    // Another medium's id does not answer for the selected one.
    ASSERT_EQ(mivo3FilterOptimizeMode(d, 1, 4), 1);
    EXPECT_EQ(mivo3SupportedPrintMethod(d, 0x1A), 0);
    // The answers build on each other: with mode 4 selected, method 2 gives resolution 4, and
    // method 2 with resolution 4 gives halftone 11. The ICC query further down uses the same three
    // numbers.
    EXPECT_EQ(mivo3SupportedResolution(d, 1, 2), 4);
    EXPECT_EQ(mivo3SupportedHalfTone(d, 1, 2, 4), 11);
    EXPECT_EQ(mivo3SupportedHalfTone(d, 1, 2, 2), 0); // wrong resolution
    uint16_t param[4] = {};
    ASSERT_EQ(mivo3SupportedResoParam(d, 1, 2, 4, param), 1);
    EXPECT_EQ(param[1], 28);
    // Method, resolution and halftone, in that order, as answered above. The profile is found only
    // when all three match: changing the halftone to 10 below gives 0.
    uint16_t icc[3] = {2, 4, 11};
    uint32_t info = 0;
    char name[MIVO_ICC_NAME_SIZE];
    EXPECT_EQ(mivo3OutputICC(d, 1, icc, &info, name), 3u);
    EXPECT_STREQ(name, "PlainPhoto.icc");
    EXPECT_EQ(info, 7u);
    icc[2] = 10;
    EXPECT_EQ(mivo3OutputICC(d, 1, icc, &info, name), 0u);

    // The medium sets.
    EXPECT_EQ(mivo3FilterMediumHint(d, MIVO_HINT_PROOF, 2), 1);
    uint16_t id = 0;
    // Positions in a set count from 1. This set holds one medium, so position 1 gives 0x1A,
    // position 2 fails, and position 0 is refused even for the larger set below.
    ASSERT_EQ(mivo3MediumID(d, 1, &id), 1);
    EXPECT_EQ(id, 0x1A);
    EXPECT_EQ(mivo3MediumID(d, 2, &id), 0);
    // A new filter call replaces the set made by the one before: position 2, refused a moment ago,
    // now gives a medium.
    EXPECT_EQ(mivo3FilterMediumHint(d, MIVO_HINT_LISTED, 1), 3);
    ASSERT_EQ(mivo3MediumID(d, 2, &id), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(mivo3MediumID(d, 0, &id), 0);

    // Each buffer keeps its own selection.
    auto other = load(write(fixtureMedia("UTF-8"), "o.plist"));
    // Selects mode 2 in the second buffer only. `d` still stands at mode 4 from above and has to
    // go on answering from that.
    ASSERT_EQ(mivo3FilterOptimizeMode(other.data(), 1, 2), 1);
    EXPECT_EQ(mivo3SupportedResolution(d, 1, 2), 4);
    EXPECT_EQ(mivo3SupportedResolution(other.data(), 1, 2), 4);
    EXPECT_EQ(mivo3SupportedResolution(other.data(), 1, 1), 2);
    EXPECT_EQ(mivo3SupportedResolution(d, 1, 1), 2);
}

TEST_F(MivoApi, NamesInEachLanguagesEncoding) {
    MediaFileSpec spec = fixtureMedia("Legacy");
    // 100 characters are more than the caller's buffer takes. The expected result is 63 of them
    // and a terminator, 64 bytes in all.
    spec.media[1].names["EN"] = str(std::string(100, 'n'));
    // 0x82 begins a two-byte Shift_JIS character and is not a complete one. Given as data and not
    // as a string, it skips the conversion that would refuse it.
    spec.media[1].names["JA"] = orv::pl::data("\x82", 1); // raw bytes pass as they are
    auto data = load(write(spec));
    ASSERT_FALSE(data.empty());
    char name[MIVO_NAME_SIZE];
    struct Case {
        uint16_t id;
        const char* lang;
        std::string bytes;
    } cases[] = {
        {1, "EN", "Plain"},
        {1, "JA", "\x95\x81\x92\xCA\x8E\x86"}, // Shift_JIS
        {1, "FR", "Mat \xE9pais"},             // ISO 8859-1
        {1, "SC", "\xC6\xD5\xCD\xA8\xD6\xBD"}, // EUC-CN
        {1, "IT", ""},                         // none given: empty is a success
        {2, "EN", std::string(63, 'n')},       // cut, terminated
        {2, "JA", "\x82"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.id));
        // Filling the buffer first makes a missing terminator or an untouched buffer visible.
        // Without it, the empty Italian name could pass on bytes that were already there.
        std::memset(name, 'x', sizeof name);
        EXPECT_GT(mivo3MediumString(data.data(), c.id, c.lang, name), 0);
        EXPECT_EQ(std::string(name), c.bytes);
    }
    // A language the library does not know is a failure, unlike a known language without a name,
    // which succeeds with an empty string. The next line does the same for an id that is not in
    // the file.
    EXPECT_EQ(mivo3MediumString(data.data(), 1, "XX", name), 0);
    EXPECT_EQ(mivo3MediumString(data.data(), 9, "EN", name), 0);
}

TEST_F(MivoApi, FailureSwitchCanAimAtOneMedium) {
    MediaFileSpec spec = fixtureMedia("UTF-8");
    // A number as the value limits the failure to the medium with that id. Medium 1 still answers
    // below, and only 0x1A gets 0.
    spec.fail["mivo3PaperSource"] = num(0x1A);
    auto data = load(write(spec));
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(mivo3PaperSource(data.data(), 1, 1), 0x0105);
    EXPECT_EQ(mivo3PaperSource(data.data(), 1, 0), 0x0004);
    EXPECT_EQ(mivo3PaperSource(data.data(), 0x1A, 1), 0);
}

} // namespace

// The wrapper's environment: family and file of a model, list lookups,
// language codes.

#include "mivo_env.h"
#include "mivo_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace orv::mivo;
using namespace orv::mivo::test;

namespace {

// Gives each test a fresh temporary folder and points the wrapper's list lookups at it. The folder
// is set through a free function and not through env_, so it would outlive the test; TearDown has
// to clear it. The folder starts empty, and a test writes just the lists it needs.
class MivoEnv : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orv::test::makeTempDir("env");
        set_plist_dir(dir_);
    }
    void TearDown() override { clear_plist_dir(); }

    std::string dir_;
    c_mivo_env env_;
};

TEST_F(MivoEnv, FamilyAndFileComeFromTheSameSection) {
    // The three sections stand for families 1, 2 and 3 and are tried in this order. A value of
    // "FALSE" or an empty one passes the model on: A is "FALSE" in the first section and named in
    // the second, so it is family 2; B is empty in the first, absent from the second and named in
    // the third, so it is family 3.
    Sections s;
    s["MIVO F3"] = {{"A", "FALSE"},    {"B", ""},      {"C", "c3.plist"},
                    {"D", "d3.plist"}, {"E", "FALSE"}, {"G", "../g.plist"}};
    s["MIVO F32"] = {{"A", "a32.plist"}, {"C", "c32.plist"}, {"E", "FALSE"}};
    s["MIVO F3S2"] = {{"B", "b3s2.plist"}, {"D", "FALSE"}, {"E", ""}};
    writeSections(dir_ + "/dqraqvcp.plist", s);

    struct Case {
        const char* model;
        int family; // 0: raises 1
        const char* file;
    } cases[] = {
        {"A", 2, "a32.plist"}, {"B", 3, "b3s2.plist"},
        {"C", 1, "c3.plist"}, // the deciding section's file, not the later one
        {"D", 1, "d3.plist"}, // a later "FALSE" does not take the file away
        {"E", 0, ""},         // "FALSE" and empty everywhere
        {"Z", 0, ""},         // listed nowhere
        {"G", 1, ""},         // a file name that steps out of the folder is refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (c.family == 0) {
            // EXPECT_THROW checks the type alone; the code inside the exception needs a catch of
            // its own.
            try {
                env_.model2type(c.model);
                ADD_FAILURE() << "no exception";
            } catch (const c_mivo_exception& e) {
                EXPECT_EQ(e.get_err_code(), 1);
            }
        } else {
            EXPECT_EQ(env_.model2type(c.model), c.family);
        }
        // Checked for the failing models too: where model2type throws, model2file answers with an
        // empty string.
        EXPECT_EQ(env_.model2file(c.model), c.file);
    }
}

TEST_F(MivoEnv, UnreadablePrinterListMeansNoFamilyAndDefaults) {
    // No list has been written, so each lookup shows its own way of failing: family and integer
    // lookups throw, the file name is empty, and a string lookup gives the text "FALSE".
    EXPECT_THROW(env_.model2type("A"), c_mivo_exception);
    EXPECT_EQ(env_.model2file("A"), "");
    EXPECT_EQ(env_.get_string_from_file("MEDIANAME", "0001", 0, "A"), "FALSE");
    EXPECT_THROW(env_.get_int_from_file("X_OTHER", "OFFSETX", "A"), c_mivo_exception);
}

TEST_F(MivoEnv, IntegerTexts) {
    // Reading stops at the first character that is not a digit, so "12abc" is 12, while a text
    // with no digits at all is refused. Values above 32 bits are refused. -1 is refused in both
    // spellings, although -5 and 0x80000000 pass as negative numbers.
    struct Case {
        const char* text; // null: key missing
        bool ok;
        int value;
    } cases[] = {
        {"16", true, 16},
        {"0x10", true, 16},
        {"12abc", true, 12},
        {"-5", true, -5},
        {"0x80000000", true, int(0x80000000u)},
        {"-1", false, 0},
        {"0xFFFFFFFF", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"0x1FFFFFFFF", false, 0},
        {"99999999999", false, 0},
        {nullptr, false, 0},
    };
    Sections printers;
    // Maps the model to the code M1, which becomes part of the list file's name: dqrac, M1, then
    // CL for the integer list.
    printers["MIVO PRINTER CHAR"] = {{"M", "M1"}};
    writeSections(dir_ + "/dqraqvcp.plist", printers);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        Sections ints;
        // The extra key keeps section S in the file when K is left out, so that case tests a
        // missing key and not a missing section.
        ints["S"] = {{"other", "1"}};
        if (c.text) {
            ints["S"]["K"] = c.text;
        }
        // The file is rewritten for each case while env_ stays the same, so a lookup must see the
        // current contents.
        writeSections(dir_ + "/dqracM1CL.plist", ints);
        if (c.ok) {
            EXPECT_EQ(env_.get_int_from_file("S", "K", "M"), c.value);
        } else {
            try {
                env_.get_int_from_file("S", "K", "M");
                ADD_FAILURE() << "no exception";
            } catch (const c_mivo_exception& e) {
                EXPECT_EQ(e.get_err_code(), 7);
            }
        }
    }
}

TEST_F(MivoEnv, StringLookupsAndLanguages) {
    Sections printers;
    // The second code would lead out of the list folder; its lookup must end in "FALSE" like any
    // other failure.
    printers["MIVO PRINTER CHAR"] = {{"M", "M1"}, {"Bad", "../x"}};
    writeSections(dir_ + "/dqraqvcp.plist", printers);
    writeSections(dir_ + "/dqracM1US.plist", {{"S", {{"K", "english"}, {"E", ""}}}});
    writeSections(dir_ + "/dqracM1CN.plist", {{"S", {{"K", "中文"}}}});

    EXPECT_EQ(env_.get_string_from_file("S", "K", 0, "M"), "english");
    // 9 is no language code and falls back to the English list.
    EXPECT_EQ(env_.get_string_from_file("S", "K", 9, "M"), "english");
    EXPECT_EQ(env_.get_string_from_file("S", "K", 6, "M"), "中文");
    // A missing key, an empty value and a missing section all give the same answer, so a caller
    // cannot tell them apart.
    EXPECT_EQ(env_.get_string_from_file("S", "missing", 0, "M"), "FALSE");
    EXPECT_EQ(env_.get_string_from_file("S", "E", 0, "M"), "FALSE");
    EXPECT_EQ(env_.get_string_from_file("T", "K", 0, "M"), "FALSE");
    EXPECT_EQ(env_.get_string_from_file("S", "K", 1, "M"), "FALSE"); // no JP list
    EXPECT_EQ(env_.get_string_from_file("S", "K", 0, "Bad"), "FALSE");

    // Each language has two spellings, one for names in the media file and one for the list file's
    // suffix. They differ for English, Japanese, Chinese and Korean, so the two must not be
    // swapped. The last two codes, 9 and -1, are out of range and become English.
    const char* query[] = {"EN", "JA", "FR", "IT", "DE", "ES", "SC", "KO", "RU", "EN", "EN"};
    const char* file[] = {"US", "JP", "FR", "IT", "DE", "ES", "CN", "KR", "RU", "US", "US"};
    int langs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(env_.langid2str(langs[i]), query[i]);
        EXPECT_EQ(env_.langid2filestr(langs[i]), file[i]);
    }
}

TEST_F(MivoEnv, LongValuesAreCutOnCharacterBoundaries) {
    Sections printers;
    printers["MIVO PRINTER CHAR"] = {{"M", "M1"}};
    writeSections(dir_ + "/dqraqvcp.plist", printers);
    std::string longText = "a";
    for (int i = 0; i < 200; ++i) {
        longText += "é"; // two bytes each: byte 255 falls inside one
    }
    writeSections(dir_ + "/dqracM1US.plist", {{"S", {{"K", longText}}}});
    std::string got = env_.get_string_from_file("S", "K", 0, "M");
    EXPECT_EQ(got.size(), 255u);
    EXPECT_EQ(got, longText.substr(0, 255));
    // The text is three bytes long, and a cut after two would split the last letter, so the whole
    // letter goes. A text that just fits stays as it is.
    EXPECT_EQ(cut_utf8("aé", 2), "a");
    EXPECT_EQ(cut_utf8("abc", 3), "abc");
}

TEST_F(MivoEnv, MakerPrefixIsStrippedOnlyAtTheStart) {
    EXPECT_EQ(env_.modelf2c("Orvane Lmx T7200"), "Lmx T7200");
    EXPECT_EQ(env_.modelf2c("Lmx T7200"), "Lmx T7200");
    EXPECT_EQ(env_.modelf2c("Lmx Orvane T7200"), "Lmx Orvane T7200");
    // The limit here is 254 bytes, one less than for the string lookups.
    EXPECT_EQ(env_.modelf2c(std::string(300, 'x')).size(), 254u);
}

TEST_F(MivoEnv, MediaFolderFollowsTheOverride) {
    setenv("ORVANE_MAKER_ROOT", "/some/where", 1);
    EXPECT_EQ(env_.get_mivo_path(), "/some/where/VOLQ/Frameworks/");
    // The variable belongs to the whole process and would otherwise reach later tests.
    unsetenv("ORVANE_MAKER_ROOT");
}

} // namespace

#include "tracelog.h"

namespace {

TEST_F(MivoEnv, OperationsTraceEntryExitAndFailures) {
    trace_level(0x01); // standard output, every severity
    testing::internal::CaptureStdout();
    // The folder holds no printer list, so the call is sure to fail and to leave a trace of it.
    EXPECT_THROW(env_.model2type("nobody"), c_mivo_exception);
    std::string out = testing::internal::GetCapturedStdout();
    trace_level(0x51); // silent again, as shipped
    EXPECT_NE(out.find("Info:model2type in"), std::string::npos) << out;
    EXPECT_NE(out.find("Error:model2type :GetPrivateProfileInt"), std::string::npos) << out;
    // The exit line has to appear even though the call ends in an exception.
    EXPECT_NE(out.find("Info:model2type out"), std::string::npos) << out;
}

} // namespace

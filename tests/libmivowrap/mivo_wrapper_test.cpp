// Media enumeration, per-model tables and the family queries, through the
// stand-in media-information library and the fixture models.

#include "mivo.h"
#include "mivo_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace orv::mivo;
using namespace orv::mivo::test;
using orv::pl::str;

namespace {

// Tests the wrapper from initialisation through its queries against three small fixture models,
// one per family. This class lays out temporary definition lists and media files and points the
// process at them, so it has to exist before a wrapper is initialised. The parameterised tests
// share one set of expectations, with per-family columns where the families differ. The later
// tests rewrite a single list or media file, usually followed by a fresh init, and check the
// numeric result code. Queries depend on a successful init.
class MivoFixture {
public:
    // The media folder must exist before the files are written into it. The environment variable
    // and the list folder are process-wide settings, so they are set last, when both folders are
    // complete.
    MivoFixture() {
        plistDir = orv::test::makeTempDir("lists");
        makerRoot = orv::test::makeTempDir("maker");
        mediaDir = makerRoot + "/VOLQ/Frameworks";
        std::filesystem::create_directories(mediaDir);
        writeFixture(plistDir, mediaDir);
        setenv("ORVANE_MAKER_ROOT", makerRoot.c_str(), 1);
        set_plist_dir(plistDir);
    }
    // Undoes the two process-wide settings, so a later test does not inherit folders belonging to
    // this one.
    ~MivoFixture() {
        clear_plist_dir();
        unsetenv("ORVANE_MAKER_ROOT");
    }
    std::string plistDir, makerRoot, mediaDir;
};

// One initialised wrapper per fixture model.
class MivoFamilies : public ::testing::TestWithParam<Model> {
protected:
    // Runs before each test body. A failed ASSERT here keeps the body from running, so the bodies
    // may rely on an initialised wrapper in language 0.
    void SetUp() override {
        int type = 0;
        ASSERT_EQ(mivo_.init(GetParam().name, 0, &type, fixturePrinterIds()), 0);
        EXPECT_EQ(type, GetParam().family);
    }
    int family() const { return GetParam().family; }

    // Members are built in this order and destroyed in reverse, so the folders and settings are in
    // place for the wrapper's whole life.
    MivoFixture fx_;
    c_mivo mivo_;
};

// The fixture holds three media but the printer reports types for two of them, so 0x0002 with type
// 0x0099 drops out. The proof medium has an empty library name; its name comes from the definition
// list, and its flag is therefore false.
TEST_P(MivoFamilies, MediaListKeepsOnlyThePrintersMedia) {
    std::vector<std::string> names;
    std::vector<uint16_t> ids, lo, hi;
    std::vector<bool> fromLibrary;
    // enum_media appends: what the caller had stays in front.
    names.push_back("kept");
    ASSERT_EQ(mivo_.enum_media(names, ids, lo, hi, &fromLibrary), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "Plain", "Proof Paper"}));
    EXPECT_EQ(ids, (std::vector<uint16_t>{0x0001, 0x001A}));
    // The 32-bit HrmpID comes back in two halves: 0x00110005 is split into 0x0005 here and 0x0011
    // in the next list.
    EXPECT_EQ(lo, (std::vector<uint16_t>{0x0005, 0x0002}));
    EXPECT_EQ(hi, (std::vector<uint16_t>{0x0011, 0x0012}));
    EXPECT_EQ(fromLibrary, (std::vector<bool>{true, false}));

    bool proof = false;
    EXPECT_EQ(mivo_.get_media_support_proof(0x001A, proof), 0);
    EXPECT_TRUE(proof);
    // The flag is still true from the previous call, so this also proves that a no is written and
    // not merely left out.
    EXPECT_EQ(mivo_.get_media_support_proof(0x0001, proof), 0);
    EXPECT_FALSE(proof);
}

// Unlike enum_media, this query replaces the caller's names, which the "replaced" entry shows.
// Mode 1 is hidden and missing from the result. The default starts at 99, a mode the fixture
// lacks, so an unwritten value would show.
TEST_P(MivoFamilies, OptimizeModesSkipHiddenModesAndNameProofMedia) {
    std::vector<std::string> names;
    std::vector<uint16_t> modes;
    uint16_t def = 99;
    names.push_back("replaced");
    ASSERT_EQ(mivo_.enmu_media_optimize_mode(0x0001, names, modes, def), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"CAD", "Photo"}));
    EXPECT_EQ(modes, (std::vector<uint16_t>{2, 4}));
    EXPECT_EQ(def, 4);

    ASSERT_EQ(mivo_.enmu_media_optimize_mode(0x001A, names, modes, def), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Proof"}));
    EXPECT_EQ(def, 0); // nothing marked as default
}

// The output lists run in parallel: entry i of the methods, names, resolutions and data bits
// describes one method. For mode 2, method 1 is "Q-Speed Fine" with resolution 2 and 16 bits.
TEST_P(MivoFamilies, PrintMethodsWithNamesDefaultsAndDataBits) {
    std::vector<uint16_t> methods, res, databits;
    std::vector<std::string> names;
    bool qstr = false;
    uint16_t def = 99;
    ASSERT_EQ(mivo_.enmu_media_resolution_with_databit(0x0001, 2, methods, qstr, names, res, def,
                                                       databits),
              0);
    EXPECT_TRUE(qstr);
    EXPECT_EQ(methods, (std::vector<uint16_t>{1, 2}));
    // The "Q-" names belong to modes with the qstr flag; mode 4 below has the same methods without
    // the flag and gets the plain names.
    EXPECT_EQ(names, (std::vector<std::string>{"Q-Speed Fine", "Q-Quality Super Fine"}));
    EXPECT_EQ(res, (std::vector<uint16_t>{2, 4}));
    EXPECT_EQ(databits, (std::vector<uint16_t>{16, 24}));
    EXPECT_EQ(def, 2);

    // Mode 4: method 1 is a max-pass candidate whose test selects another
    // mode; method 2 must still be read for mode 4.
    ASSERT_EQ(mivo_.enmu_media_resolution_with_databit(0x0001, 4, methods, qstr, names, res, def,
                                                       databits),
              0);
    EXPECT_FALSE(qstr);
    EXPECT_EQ(names, (std::vector<std::string>{"Speed Fine", "Quality Super Fine"}));
    EXPECT_EQ(databits, (std::vector<uint16_t>{12, 28}));
    EXPECT_EQ(def, 1);

    // This variant leaves out the data bits. The default was 1 after the call before, so the 0
    // shows that it is reset when no method is marked.
    ASSERT_EQ(mivo_.enmu_media_resolution(0x001A, 2, methods, qstr, names, res, def), 0);
    EXPECT_EQ(def, 0);
}

// Each row gives a mode and method with the expected answers indexed by family minus one. Row one
// reads no, yes, yes for max-pass, so family 2 takes index 1 and expects yes.
TEST_P(MivoFamilies, MaxPassAndHighestPerFamily) {
    struct Case {
        uint16_t mode, method;
        bool maxpass[3];
        bool highest[3];
    } cases[] = {
        // Family 1 tests mode 2, which offers two methods: never max-pass.
        {2, 1, {false, true, true}, {false, false, true}},
        {2, 2, {false, false, false}, {false, false, false}},
        {4, 1, {false, true, true}, {false, false, false}},
        {4, 2, {false, false, false}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " method " << c.method);
        // Seeds the output with the opposite of the expected answer, so a query that returned 0
        // without writing it would fail the next check.
        bool yes = !c.maxpass[family() - 1];
        EXPECT_EQ(mivo_.get_media_support_maxpass(0x0001, c.mode, c.method, yes), 0);
        EXPECT_EQ(yes, c.maxpass[family() - 1]);
        yes = !c.highest[family() - 1];
        EXPECT_EQ(mivo_.get_media_support_highest(0x0001, c.mode, c.method, yes), 0);
        EXPECT_EQ(yes, c.highest[family() - 1]);
    }
    bool yes = true;
    // Mode 2 offers methods 1 and 2, so method 4 is out of range and gives code 3 in every family.
    EXPECT_EQ(mivo_.get_media_support_maxpass(0x0001, 2, 4, yes), 3);
    // Families 1 and 2 answer no without looking the medium up.
    EXPECT_EQ(mivo_.get_media_support_highest(0x7777, 2, 1, yes), family() == 3 ? 3 : 0);
    if (family() != 3) {
        EXPECT_FALSE(yes);
    }
}

TEST_P(MivoFamilies, TraysAndMediaByTray) {
    std::vector<std::string> names;
    std::vector<uint16_t> trays;
    uint16_t def = 0;
    // The tray mask is split into its set bits, lowest first: 0x0105 is 0x0001, 0x0004 and 0x0100.
    // The default is a single tray out of that mask.
    ASSERT_EQ(mivo_.enum_tray(0x0001, names, trays, def), 0);
    EXPECT_EQ(trays, (std::vector<uint16_t>{0x0001, 0x0004, 0x0100}));
    EXPECT_EQ(names, (std::vector<std::string>{"Roll 1", "Roll 2", "Manual"}));
    EXPECT_EQ(def, 0x0004);

    // A medium matches when it shares at least one bit with the mask. 0x0104 overlaps 0x0105, so
    // medium 0x0001 is listed. 0x0040 matches no medium, which still returns 0 with empty lists.
    struct Case {
        uint16_t mask;
        std::vector<uint16_t> ids;
    } cases[] = {{0x0001, {0x0001}}, {0x0104, {0x0001, 0x001A}}, {0x0002, {0x001A}}, {0x0040, {}}};
    for (const auto& c : cases) {
        std::vector<std::string> n;
        std::vector<uint16_t> ids, lo, hi;
        ASSERT_EQ(mivo_.enum_media_by_tray(c.mask, n, ids, lo, hi), 0);
        EXPECT_EQ(ids, c.ids) << "mask " << c.mask;
    }
}

// A profile query separates three outcomes: yes with a name, no with code 0 and an empty name, and
// code 3 for a method the mode does not have. The name is cleared between calls so that a leftover
// cannot pass as an answer.
TEST_P(MivoFamilies, IccProfiles) {
    bool yes = false;
    std::string name;
    EXPECT_EQ(mivo_.get_media_support_icc(0x0001, 4, 2, false, yes, name), 0);
    EXPECT_TRUE(yes);
    EXPECT_EQ(name, "PlainPhoto.icc");
    // With max-pass the high-speed variant (mode 1, method 4) is asked.
    name.clear();
    EXPECT_EQ(mivo_.get_media_support_icc(0x0001, 4, 2, true, yes, name), 0);
    EXPECT_TRUE(yes);
    EXPECT_EQ(name, "PlainHS.icc");
    // No profile: a no, not an error.
    name.clear();
    EXPECT_EQ(mivo_.get_media_support_icc(0x0001, 4, 1, false, yes, name), 0);
    EXPECT_FALSE(yes);
    EXPECT_EQ(name, "");
    // Method 4 exists in mode 1, where max-pass looks it up, but not in mode 4, so asking for it
    // directly is out of range.
    EXPECT_EQ(mivo_.get_media_support_icc(0x0001, 4, 4, false, yes, name), 3);
}

// Lengths are in tenths of a millimetre: 17 inches is 431.8 mm and becomes 4318, and the A4 width
// of 210 mm becomes 2100. Names, values and ids are parallel lists, so their order matters as much
// as their content.
TEST_P(MivoFamilies, TablesAndOtherData) {
    std::vector<std::string> names;
    std::vector<int> values, hrmp;
    ASSERT_EQ(mivo_.enum_roll_width(names, values, hrmp), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"17 in", "24 in", "44 in"}));
    EXPECT_EQ(values, (std::vector<int>{4318, 6096, 11176}));
    EXPECT_EQ(hrmp, (std::vector<int>{0x11, 0x12, 19}));

    std::vector<std::string> sizes;
    std::vector<int> x, y;
    ASSERT_EQ(mivo_.enum_paper_size(sizes, x, y), 0);
    EXPECT_EQ(sizes, (std::vector<std::string>{"A4", "A3"}));
    EXPECT_EQ(x, (std::vector<int>{2100, 2970}));
    EXPECT_EQ(y, (std::vector<int>{2970, 4200}));

    uint32_t ox = 0, oy = 0, len = 0;
    ASSERT_EQ(mivo_.get_offset(ox, oy), 0);
    ASSERT_EQ(mivo_.get_min_length(len), 0);
    EXPECT_EQ(ox, 30u);
    EXPECT_EQ(oy, 50u);
    EXPECT_EQ(len, 2000u);
}

// Code 3 covers three situations alike: a medium the printer does not report, a medium that is
// nowhere in the file, and a mode that exists but is hidden.
TEST_P(MivoFamilies, UnknownMediumIsOutOfRange) {
    std::vector<std::string> names;
    std::vector<uint16_t> v, w;
    uint16_t def = 0;
    bool b = false;
    EXPECT_EQ(mivo_.enum_tray(0x0002, names, v, def), 3); // filtered out
    EXPECT_EQ(mivo_.enmu_media_optimize_mode(0x7777, names, v, def), 3);
    EXPECT_EQ(mivo_.enmu_media_resolution(0x0001, 1, v, b, names, w, def), 3); // hidden mode
    EXPECT_EQ(mivo_.get_media_support_proof(0x7777, b), 3);
}

// The suffix comes from the family number, giving Family1 to Family3. Test names must be unique,
// so two models of the same family could not be listed together under this scheme.
INSTANTIATE_TEST_SUITE_P(AllFamilies, MivoFamilies, ::testing::ValuesIn(kFixtureModels),
                         [](const auto& info) {
                             return "Family" + std::to_string(info.param.family);
                         });

// Holds the files but no wrapper, so a test can change a list or media file first and then
// initialise its own.
class MivoWrapper : public ::testing::Test {
protected:
    MivoFixture fx_;
};

TEST_F(MivoWrapper, QueriesBeforeInitAnswerNotInitialised) {
    c_mivo mivo;
    std::vector<std::string> names;
    std::vector<uint16_t> a, b, c;
    uint32_t x = 0, y = 0;
    EXPECT_EQ(mivo.enum_media(names, a, b, c), 2);
    EXPECT_EQ(mivo.get_offset(x, y), 2);
}

// With no reported types, init succeeds and the media list is simply empty. The filter acts on the
// result, not on the reading, which the second half shows by making one medium fail.
TEST_F(MivoWrapper, EmptyPrinterListStillReadsEveryMedium) {
    c_mivo mivo;
    int type = 0;
    ASSERT_EQ(mivo.init("Lmx F1", 0, &type, {}), 0);
    std::vector<std::string> names;
    std::vector<uint16_t> a, b, c;
    ASSERT_EQ(mivo.enum_media(names, a, b, c), 0);
    EXPECT_TRUE(names.empty());

    // ... so a library failure on a medium the printer lacks still fails.
    MediaFileSpec spec = fixtureMedia("UTF-8");
    // A medium id as the fail value limits the failure to that medium; true, as used further down,
    // fails the function altogether. 0x0002 is the medium the printer never reports.
    spec.fail["mivo3HrmpID"] = orv::pl::num(0x0002);
    writeMediaFile(fx_.mediaDir + "/FIX1.plist", spec);
    EXPECT_EQ(mivo.init("Lmx F1", 0, &type, {}), 12);
}

// Covers what is listed when a name is missing and what a second init on the same object does: the
// language changes from 0 to 1 and the names follow it.
TEST_F(MivoWrapper, MissingNamesAndLanguages) {
    // No "001A" under MEDIANAME: the fallback name is "FALSE".
    Sections strings = fixtureStrings(kFixtureModels[0], "US");
    strings["MEDIANAME"].clear();
    writeSections(fx_.plistDir + "/dqracF1US.plist", strings);
    c_mivo mivo;
    int type = 0;
    ASSERT_EQ(mivo.init("Lmx F1", 0, &type, fixturePrinterIds()), 0);
    std::vector<std::string> names;
    std::vector<uint16_t> a, b, c;
    ASSERT_EQ(mivo.enum_media(names, a, b, c), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Plain", "FALSE"}));

    // Japanese: the library's name and the Japanese lists.
    ASSERT_EQ(mivo.init("Lmx F1", 1, &type, fixturePrinterIds()), 0);
    // enum_media appends, so without this the English names would still stand in front of the
    // Japanese ones.
    names.clear();
    ASSERT_EQ(mivo.enum_media(names, a, b, c), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"普通紙", "校正用紙"}));
}

// COUNT decides how many numbered entries are read. Zero is a valid empty table, while a missing
// entry below the count makes init return 7. That also holds for a count of 2000000000, which must
// end at the first missing key rather than run through the range.
TEST_F(MivoWrapper, TableEdgeCases) {
    struct Case {
        const char* what;
        void (*edit)(Sections&, const std::string& file);
        int code;
    } cases[] = {
        {"COUNT 0", [](Sections& s, const std::string& f) { s[f + "_ROLL_VALUE"]["COUNT"] = "0"; },
         0},
        {"missing height",
         [](Sections& s, const std::string& f) { s[f + "_SIZE_VALUE"].erase("1y"); }, 7},
        {"missing MIN_LENGTH",
         [](Sections& s, const std::string& f) { s[f + "_OTHER"].erase("MIN_LENGTH"); }, 7},
        {"missing roll id",
         [](Sections& s, const std::string& f) { s[f + "_ROLL_HRMP"].erase("2"); }, 7},
        {"count beyond the keys",
         [](Sections& s, const std::string& f) { s[f + "_ROLL_VALUE"]["COUNT"] = "2000000000"; },
         7},
        {"size count beyond the keys",
         [](Sections& s, const std::string& f) { s[f + "_SIZE_VALUE"]["COUNT"] = "1001"; }, 7},
    };
    const Model& m = kFixtureModels[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so one case's edit does not carry over into the next.
        Sections ints = fixtureIntegers(m);
        c.edit(ints, m.file);
        writeSections(fx_.plistDir + "/dqracF1CL.plist", ints);
        c_mivo mivo;
        int type = 0;
        EXPECT_EQ(mivo.init(m.name, 0, &type, fixturePrinterIds()), c.code);
        if (c.code == 0) {
            // An empty table adds nothing and leaves the caller's own entry alone, as the roll
            // query appends.
            std::vector<std::string> names{"before"};
            std::vector<int> v, h;
            ASSERT_EQ(mivo.enum_roll_width(names, v, h), 0);
            EXPECT_EQ(names, std::vector<std::string>{"before"});
        }
    }

    // A roll width whose name is missing is listed as "FALSE".
    writeSections(fx_.plistDir + "/dqracF1CL.plist", fixtureIntegers(m));
    // Keys are numbered from 0, so removing "1" hits the second of three rolls. A missing name is
    // tolerated with a fallback text, whereas a missing number fails the load.
    Sections strings = fixtureStrings(m, "US");
    strings[m.file + "_ROLL_STR"].erase("1");
    writeSections(fx_.plistDir + "/dqracF1US.plist", strings);
    c_table_roll_width rolls(m.name, m.file, 0);
    rolls.init_roll_width_list();
    ASSERT_EQ(rolls.get_roll_width_count(), 3);
    EXPECT_EQ(rolls.get_roll_width_name(1), "FALSE");
    EXPECT_EQ(rolls.get_roll_width_name(2), "44 in");
    // With three rolls the valid indexes are 0 to 2. The accessors throw outside that range, on
    // both sides, instead of returning a code.
    EXPECT_THROW(rolls.get_roll_width_name(3), c_mivo_exception);
    EXPECT_THROW(rolls.get_roll_width_value(-1), c_mivo_exception);
}

// The flags are read from the list at the time of the query: rewriting the file further down
// changes the answer without a new init. A missing flag therefore lets init succeed and shows up
// only when max-pass is asked for.
TEST_F(MivoWrapper, IccWithMaxPassNeedsTheHighSpeedFlag) {
    const Model& m = kFixtureModels[0];
    Sections ints = fixtureIntegers(m);
    ints[m.file + "_OTHER"].erase("VGM_HSPEED");
    writeSections(fx_.plistDir + "/dqracF1CL.plist", ints);
    c_mivo mivo;
    int type = 0;
    ASSERT_EQ(mivo.init(m.name, 0, &type, fixturePrinterIds()), 0);
    bool yes = true;
    std::string name;
    EXPECT_EQ(mivo.get_media_support_icc(0x0001, 4, 2, true, yes, name), 7);
    // Without the flag nothing is looked up.
    EXPECT_EQ(mivo.get_media_support_icc(0x0001, 4, 2, false, yes, name), 0);
    EXPECT_TRUE(yes);

    // "VGM_HSPEED" 0 and "VGM_NORMAL" 1: the normal variant (mode 2, method 4),
    // which the fixture medium lacks: no profile.
    ints[m.file + "_OTHER"]["VGM_HSPEED"] = "0";
    // The two flags choose which variant stands in for the requested mode and method. Since mode 2
    // has no method 4 here, the result is a plain no with code 0, not the code 3 that a direct
    // request for a missing method gets.
    ints[m.file + "_OTHER"]["VGM_NORMAL"] = "1";
    writeSections(fx_.plistDir + "/dqracF1CL.plist", ints);
    EXPECT_EQ(mivo.get_media_support_icc(0x0001, 4, 2, true, yes, name), 0);
    EXPECT_FALSE(yes);
}

TEST_F(MivoWrapper, EveryLibraryFailureHasItsCode) {
    struct Case {
        const char* function;
        int code;
    } cases[] = {
        {"mivo3GetMediaData", 8},
        {"mivo3FilterMediumHint", 9},
        {"mivo3MediumString", 10},
        {"mivo3MediumID", 11},
        {"mivo3HrmpID", 12},
        {"mivo3OptimizeMode", 13},
        {"mivo3SupportedPrintMethod", 14},
        {"mivo3FilterOptimizeMode", 15},
        {"mivo3OptimizeModeHint", 16},
        {"mivo3OptimizeModeDefParam", 17},
        {"mivo3SupportedResolution", 18},
        {"mivo3ResolutionHint", 18},
        {"mivo3SupportedHalfTone", 19},
        {"mivo3SupportedResoParam", 20},
    };
    const Model& m = kFixtureModels[2];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        MediaFileSpec spec = fixtureMedia("Legacy");
        spec.fail[c.function] = orv::pl::boolean(true);
        writeMediaFile(fx_.mediaDir + "/" + m.file, spec);
        c_mivo mivo;
        int type = 0;
        EXPECT_EQ(mivo.init(m.name, 0, &type, fixturePrinterIds()), c.code);
    }

    MediaFileSpec spec = fixtureMedia("Legacy");
    // Here the library call does not fail as such but reports an oversize result, which has its
    // own code 4 instead of 8.
    spec.fail["mivo3GetMediaData"] = str("Oversize");
    writeMediaFile(fx_.mediaDir + "/" + m.file, spec);
    c_mivo mivo;
    int type = 0;
    EXPECT_EQ(mivo.init(m.name, 0, &type, fixturePrinterIds()), 4);
    EXPECT_EQ(mivo.init("Lmx Nobody", 0, &type, fixturePrinterIds()), 1);

    // A missing media file is a library failure, not a crash.
    EXPECT_EQ(mivo.init("Lmx F1", 0, &type, fixturePrinterIds()), 0);
    // The init just before succeeded, so the file was present and valid until now. The next init
    // must read it again, as a remembered copy would give 0 instead of 8.
    std::remove((fx_.mediaDir + "/FIX1.plist").c_str());
    EXPECT_EQ(mivo.init("Lmx F1", 0, &type, fixturePrinterIds()), 8);
}

// Counterpart to the table test, where family 2 answers yes for mode 4, method 1. The one
// difference is the hint of mode 1, so the changed answer comes from that mode being offered.
TEST_F(MivoWrapper, MaxPassOnlyAnswersYesForAHiddenMaxPassMode) {
    // Family 2 tests mode 1; when mode 1 is offered (not hidden) the answer
    // is no, and the methods after it are still read for their own mode.
    MediaFileSpec spec = fixtureMedia("Legacy");
    // Index 0 of the first medium is mode 1. A zero hint clears the flag that hides it; the rest
    // of the medium stays as built.
    spec.media[0].modes[0].hint = 0;
    writeMediaFile(fx_.mediaDir + "/FIX2.plist", spec);
    c_mivo mivo;
    int type = 0;
    ASSERT_EQ(mivo.init("Lmx F2", 0, &type, fixturePrinterIds()), 0);
    bool yes = true;
    EXPECT_EQ(mivo.get_media_support_maxpass(0x0001, 4, 1, yes), 0);
    EXPECT_FALSE(yes);
    std::vector<uint16_t> methods, res, databits;
    std::vector<std::string> names;
    bool qstr = false;
    uint16_t def = 0;
    // The max-pass check looks at another mode part way through the list. 12 and 28 are the values
    // for mode 4 in the unmodified fixture too, so the detour has not changed which mode is being
    // read.
    ASSERT_EQ(mivo.enmu_media_resolution_with_databit(0x0001, 4, methods, qstr, names, res, def,
                                                      databits),
              0);
    EXPECT_EQ(databits, (std::vector<uint16_t>{12, 28}));
}

} // namespace

// The object facade and the wizard's accessor: dictionaries, decoded names,
// default positions and the failure lines on standard output.

#include "libmivowrap_m.h"
#include "mivo_accessor.h"
#include "mivo_fixture.h"
#include "test_support.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace orv::mivo;
using namespace orv::mivo::test;
using orv::pl::str;

namespace {

// The fixture's printer ids as the variant list that the facade takes. Each one is stored as an
// int, and open() passes this list unless a test gives another.
QVariantList printerIds() {
    QVariantList ids;
    for (uint16_t id : fixturePrinterIds()) {
        ids.append(int(id));
    }
    return ids;
}

// Collects the text under one key from each dictionary, in list order. A missing key gives an
// empty string and not a shorter list, so a comparison also notices entries that lack the key.
QStringList namesOf(const QVariantList& list, const char* key) {
    QStringList out;
    for (const QVariant& v : list) {
        out.append(v.toMap().value(key).toString());
    }
    return out;
}

// Writes the whole fixture into fresh folders for each test. The lists' folder is handed to the
// wrapper directly, while the media files are found through ORVANE_MAKER_ROOT with VOLQ/Frameworks
// below it. Tests that need other data overwrite single files afterwards.
class MivoFacade : public ::testing::Test {
protected:
    void SetUp() override {
        plistDir_ = orv::test::makeTempDir("lists");
        makerRoot_ = orv::test::makeTempDir("maker");
        mediaDir_ = makerRoot_ + "/VOLQ/Frameworks";
        std::filesystem::create_directories(mediaDir_);
        writeFixture(plistDir_, mediaDir_);
        // Has to be set before a model is opened, or the media files would be looked for
        // elsewhere.
        setenv("ORVANE_MAKER_ROOT", makerRoot_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANE_MAKER_ROOT");
        // The language test changes the default locale. Resetting it here also covers a test that
        // leaves early through a failed ASSERT.
        QLocale::setDefault(QLocale::c());
    }
    // The caller owns the result, which is null when the model cannot be opened. The ids default
    // to those of the fixture; an empty list is a failure case of its own.
    std::unique_ptr<libmivowrap_m> open(const char* model, int lang,
                                        const QVariantList& ids = printerIds()) {
        return libmivowrap_m::initWithModel(model, QString::fromStdString(plistDir_), lang, 0, ids);
    }
    // Runs `f` and returns what it printed.
    template <class F>
    std::string printed(F&& f) {
        // Only one capture of standard output can be active at a time, so `f` must not start
        // another.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    std::string plistDir_, makerRoot_, mediaDir_;
};

TEST_F(MivoFacade, InitialisationFailuresArePrinted) {
    std::unique_ptr<libmivowrap_m> w;
    // Without printer ids the failure line carries no error number; an unlisted model, next,
    // reports code 1, the one model2type raises.
    EXPECT_EQ(printed([&] { w = open("Lmx F1", 0, {}); }), "mivo err\n");
    EXPECT_FALSE(w);
    EXPECT_EQ(printed([&] { w = open("Lmx Nobody", 0); }), "mivo.init() Error:1\n");
    EXPECT_FALSE(w);
    // The folder is shared state read through a static call, and failed openings must not leave it
    // set.
    EXPECT_TRUE(libmivowrap_m::plistDirPath().isEmpty());

    EXPECT_EQ(printed([&] { w = open("Lmx F1", 0); }), "");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->mivotype(), 1);
    EXPECT_EQ(libmivowrap_m::plistDirPath(), QString::fromStdString(plistDir_));
    // A new wrapper made before the old one goes keeps its folder.
    auto newer = open("Lmx F2", 0);
    ASSERT_TRUE(newer);
    w.reset();
    EXPECT_EQ(libmivowrap_m::plistDirPath(), QString::fromStdString(plistDir_));
    // With the last wrapper gone the shared folder is empty again.
    newer.reset();
    EXPECT_TRUE(libmivowrap_m::plistDirPath().isEmpty());
}

TEST_F(MivoFacade, MediaDictionaries) {
    auto w = open("Lmx F1", 0);
    ASSERT_TRUE(w);
    int error = -1;
    MivoList media = w->mediatypes(&error);
    // This tests whether there is an answer at all; an empty list would pass too, so the size is
    // checked apart.
    ASSERT_TRUE(media);
    EXPECT_EQ(error, 0);
    // The fixture has three media. The second has 0x0099 in the high half of its id, which is not
    // among the printer ids 0x0011 and 0x0012, so two are left.
    ASSERT_EQ(media->size(), 2);
    QVariantMap plain = media->at(0).toMap();
    EXPECT_EQ(plain.value("name").toString(), "Plain");
    EXPECT_EQ(plain.value("id").toInt(), 0x0001);
    EXPECT_EQ(plain.value("hrmpid").toInt(), 0x0011);      // high half
    EXPECT_EQ(plain.value("hrmplargeid").toInt(), 0x0005); // low half
    // This medium has no names in the media file; the text comes from the MEDIANAME section, under
    // its id written as 001A.
    EXPECT_EQ(media->at(1).toMap().value("name").toString(), "Proof Paper");
}

TEST_F(MivoFacade, LegacyNamesAreDecodedButFallbackNamesAreNot) {
    // The first name comes from the media file, the second from the string lists. The fixture
    // writes lists for US and JP alone, so in the other languages the second name is "FALSE" while
    // the first is still right.
    struct Case {
        const char* model;
        int lang;
        QStringList names;
    } cases[] = {
        {"Lmx F2", 1, {QString::fromUtf8("普通紙"), QString::fromUtf8("校正用紙")}},
        {"Lmx F3", 1, {QString::fromUtf8("普通紙"), QString::fromUtf8("校正用紙")}},
        {"Lmx F2", 2, {QString::fromUtf8("Mat épais"), "FALSE"}}, // no French lists
        {"Lmx F3", 6, {QString::fromUtf8("普通纸"), "FALSE"}},
        {"Lmx F2", 7, {QString::fromUtf8("보통 용지"), "FALSE"}},
        {"Lmx F3", 8, {QString::fromUtf8("Обычная бумага"), "FALSE"}},
        {"Lmx F1", 1, {QString::fromUtf8("普通紙"), QString::fromUtf8("校正用紙")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " lang " + std::to_string(c.lang));
        auto w = open(c.model, c.lang);
        ASSERT_TRUE(w);
        int error = 0;
        MivoList media = w->mediatypes(&error);
        ASSERT_TRUE(media);
        EXPECT_EQ(namesOf(*media, "name"), c.names);
    }
}

TEST_F(MivoFacade, UndecodableNamesDropTheirEntry) {
    MediaFileSpec spec = fixtureMedia("Legacy");
    // The medium still has a good EN name, but a query in Japanese must drop the entry and not
    // fall back to it.
    spec.media[0].names["JA"] = orv::pl::data("\x82", 1); // a lead byte alone
    writeMediaFile(mediaDir_ + "/FIX2.plist", spec);
    auto w = open("Lmx F2", 1);
    ASSERT_TRUE(w);
    int error = 0;
    MivoList media = w->mediatypes(&error);
    ASSERT_TRUE(media);
    EXPECT_EQ(namesOf(*media, "name"), QStringList{QString::fromUtf8("校正用紙")});

    // Family 1 names must be UTF-8.
    spec.encoding = "UTF-8";
    // 0xE9 opens a three-byte sequence in UTF-8, and the letter after it cannot continue one. The
    // length is passed because these are raw bytes and not a checked text.
    spec.media[0].names["EN"] = orv::pl::data("Pl\xE9in", 5);
    writeMediaFile(mediaDir_ + "/FIX1.plist", spec);
    w = open("Lmx F1", 0);
    ASSERT_TRUE(w);
    media = w->mediatypesFortlq(&error);
    ASSERT_TRUE(media);
    EXPECT_EQ(namesOf(*media, "name"), QStringList{"Proof Paper"});
}

TEST_F(MivoFacade, DefaultPositions) {
    // All three modes offered, the default is the third.
    MediaFileSpec spec = fixtureMedia("UTF-8");
    // The fixture hides mode 1 through this hint; with 0 the mode is listed and moves the others
    // down by one.
    spec.media[0].modes[0].hint = 0;
    writeMediaFile(mediaDir_ + "/FIX1.plist", spec);
    auto w = open("Lmx F1", 0);
    ASSERT_TRUE(w);
    int error = 0;
    // 77 is no possible position here, so an untouched index can be told from one that was set.
    uint16_t idx = 77;
    MivoList modes = w->optimizeMode(0x0001, &idx, &error);
    ASSERT_TRUE(modes);
    EXPECT_EQ(namesOf(*modes, "optimize"), (QStringList{"Office", "CAD", "Photo"}));
    // The default is stored as mode number 4, but the index is its place in the returned list:
    // modes 1, 2 and 4 stand at 0, 1 and 2.
    EXPECT_EQ(idx, 2);
    EXPECT_TRUE(w->optimizeMode(0x0001, nullptr, &error)); // no out pointer: fine

    idx = 77;
    ASSERT_TRUE(w->optimizeMode(0x001A, &idx, &error));
    EXPECT_EQ(idx, 77); // no default: untouched

    idx = 77;
    // Mode 2 lists methods 1 and 2. The default is the second, whose resolution 4 equals the 4 in
    // the mode's DefParam.
    MivoList methods = w->mediaResolutionWithDatabit(0x0001, 2, &idx, &error);
    ASSERT_TRUE(methods);
    EXPECT_EQ(idx, 1);
    ASSERT_EQ(methods->size(), 2);
    QVariantMap m = methods->at(1).toMap();
    // The text is joined from two sections: "Q-Quality" from PRINTMETHOD_QSTR and "Super Fine"
    // from RESORUTION. PRINTMETHOD would have given plain "Quality".
    EXPECT_EQ(m.value("method").toString(), "Q-Quality Super Fine");
    EXPECT_EQ(m.value("id").toInt(), 2);
    EXPECT_EQ(m.value("resid").toInt(), 4);
    // 24 is the second ResoParam value of this method in the fixture.
    EXPECT_EQ(m.value("databitid").toInt(), 24);
    methods = w->mediaResolution(0x0001, 2, &idx, &error);
    ASSERT_TRUE(methods);
    EXPECT_FALSE(methods->at(0).toMap().contains("databitid"));

    idx = 77;
    MivoList trays = w->supportedTray(0x0001, &idx, &error);
    ASSERT_TRUE(trays);
    // The sources are bits: 0x0105 is 0x0001, 0x0004 and 0x0100. The default 0x0004 is therefore
    // at position 1, and "Sheet", bit 0x0002, is absent.
    EXPECT_EQ(namesOf(*trays, "tray"), (QStringList{"Roll 1", "Roll 2", "Manual"}));
    EXPECT_EQ(idx, 1);

    // A name that is not UTF-8 drops its entry; the default position counts
    // only the entries returned.
    Sections strings = fixtureStrings(kFixtureModels[0], "US");
    // A marker goes through the plist writer first and is replaced in the finished file, so the
    // bad byte reaches the reader without passing through the writer.
    strings["PAPERSOURCE"]["0001"] = "@BAD@";
    std::string path = plistDir_ + "/dqracF1US.plist";
    writeSections(path, strings);
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The literal is in two pieces because the digit 1 would otherwise be read as part of the
    // hexadecimal escape.
    text.replace(text.find("@BAD@"), 5,
                 std::string("R\xFF"
                             "1"));
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next query.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    idx = 77;
    // The wrapper was opened before the file changed, so the query has to read the list anew.
    trays = w->supportedTray(0x0001, &idx, &error);
    ASSERT_TRUE(trays);
    EXPECT_EQ(namesOf(*trays, "tray"), (QStringList{"Roll 2", "Manual"}));
    // "Roll 2" is still the default, but with "Roll 1" dropped it moves from position 1 to 0.
    EXPECT_EQ(idx, 0);
}

TEST_F(MivoFacade, QueryFailuresArePrintedAndGiveNothing) {
    auto w = open("Lmx F3", 0);
    ASSERT_TRUE(w);
    int error = 0;
    uint16_t idx = 5;
    // The queries fail for different reasons with the same code. Medium 0x7777 does not exist,
    // 0x0002 is in the file but belongs to another printer id, mode 1 of medium 0x0001 is hidden,
    // and its mode 2 has no method 4. The printed lines are compared letter for letter, odd
    // spellings included.
    struct Case {
        std::function<bool()> query;
        const char* line;
    } cases[] = {
        {[&] { return w->optimizeMode(0x7777, &idx, &error).has_value(); },
         "mivo.enmu_media_optimize_mode() Error:3\n"},
        {[&] { return w->mediaResolution(0x0001, 1, &idx, &error).has_value(); },
         "mivo.enmu_media_resolution() Error:3\n"},
        {[&] { return w->mediaResolutionWithDatabit(0x0001, 8, &idx, &error).has_value(); },
         "mivo.enmu_media_resolution_with_databit() Error:3\n"},
        {[&] { return w->supportedTray(0x0002, &idx, &error).has_value(); },
         "mivo.enum_tray() Error:3\n"},
        {[&] { return w->mediaSupportHighest(0x7777, 2, 1, &error); },
         "mivo.get_media_support_highest() Error:3\n"},
        {[&] { return w->mediaSupportMaxPass(0x0001, 2, 4, &error); },
         "mivo.get_media_support_maxpass() Error:3\n"},
        {[&] {
             QString path = "x";
             return w->mediaSupportIcc(0x0001, 2, 4, false, &path, &error);
         },
         "mivo.get_media_support_icc() Error:3\n"},
    };
    for (const auto& c : cases) {
        // Starts as true, and the error as 0, so the values checked below must come from this very
        // query.
        bool answer = true;
        error = 0;
        EXPECT_EQ(printed([&] { answer = c.query(); }), c.line);
        EXPECT_FALSE(answer);
        EXPECT_EQ(error, 3);
        // The index keeps its value when a query fails.
        EXPECT_EQ(idx, 5);
    }
}

TEST_F(MivoFacade, TablesOffsetsAndIcc) {
    const Model& m = kFixtureModels[0];
    Sections ints = fixtureIntegers(m);
    // The section and its entries stay; the count alone decides how many are read.
    ints[m.file + "_ROLL_VALUE"]["COUNT"] = "0";
    writeSections(plistDir_ + "/dqracF1CL.plist", ints);
    auto w = open("Lmx F1", 0);
    ASSERT_TRUE(w);
    int error = -1;
    MivoList rolls = w->supportRollWidth(&error);
    ASSERT_TRUE(rolls); // empty, not nothing
    EXPECT_TRUE(rolls->isEmpty());
    MivoList sizes = w->supportPaperSize(&error);
    ASSERT_TRUE(sizes);
    ASSERT_EQ(sizes->size(), 2);
    // Entry 1 is put together from the keys "1x" and "1y" of the integer list and the name under
    // "1" in the string list.
    EXPECT_EQ(sizes->at(1).toMap(),
              (QVariantMap{{"papersize", "A3"}, {"xsize", 2970}, {"ysize", 4200}}));

    uint32_t x = 1, y = 1, len = 1;
    // Either pointer may be null here, and the other value is still written. The accessor is
    // stricter and writes nothing unless it has both.
    EXPECT_EQ(printed([&] { w->offset(&x, nullptr, &error); }), "");
    EXPECT_EQ(x, 30u);
    w->offset(&x, &y, &error);
    w->minLength(&len, &error);
    EXPECT_EQ(y, 50u);
    EXPECT_EQ(len, 2000u);

    QString path = "stale";
    // Method 1 of mode 4 exists but has no profile. That is an answer and not a failure: the error
    // is 0 and the old path is cleared. Method 2, below, has one.
    EXPECT_FALSE(w->mediaSupportIcc(0x0001, 4, 1, false, &path, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(w->mediaSupportIcc(0x0001, 4, 2, false, &path, &error));
    EXPECT_EQ(path, "PlainPhoto.icc");
}

TEST_F(MivoFacade, AccessorKeepsOneWrapperAndDropsCodes) {
    MivoAccessor acc;
    QVariantList ids = printerIds();
    QString dir = QString::fromStdString(plistDir_);
    EXPECT_FALSE(acc.MediaTypes());
    EXPECT_EQ(acc.MediaSupportICC(1, 4, 2, false), QString());

    // A null id list and a null model name are both refused.
    EXPECT_FALSE(acc.setModelAndList("Lmx F1", dir, nullptr));
    EXPECT_FALSE(acc.setModelAndList(QString(), dir, &ids));
    ASSERT_TRUE(acc.setModelAndList("Lmx F1", dir, &ids));
    // A folder that does not exist keeps the old wrapper.
    EXPECT_FALSE(acc.setModelAndList("Lmx F2", dir + "/none", &ids));
    ASSERT_TRUE(acc.MediaTypes());
    EXPECT_EQ(acc.MediaTypes()->size(), 2);
    EXPECT_EQ(acc.MediaSupportICC(1, 4, 2, false), "PlainPhoto.icc");
    // Method 1 has no profile, and method 4 is not in this mode at all. The wrapper tells the two
    // apart by its error code; through the accessor both are a null string.
    EXPECT_TRUE(acc.MediaSupportICC(1, 4, 1, false).isNull());
    EXPECT_TRUE(acc.MediaSupportICC(1, 4, 4, false).isNull());

    uint32_t x = 9, y = 9;
    acc.Offset(&x, nullptr);
    EXPECT_EQ(x, 9u);
    acc.Offset(&x, &y);
    EXPECT_EQ(x, 30u);

    // A failing model leaves no wrapper at all.
    testing::internal::CaptureStdout();
    // Unlike a missing folder, an unlisted model costs the accessor its old wrapper, so later
    // queries give nothing until a model is set again.
    EXPECT_FALSE(acc.setModelAndList("Lmx Nobody", dir, &ids));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mivo.init() Error:1\n");
    EXPECT_FALSE(acc.hasWrapper());
    EXPECT_FALSE(acc.RollWidth());
}

TEST_F(MivoFacade, AccessorWithoutAWrapperAnswersNothingAndWritesNothing) {
    MivoAccessor acc;
    uint16_t idx = 77;
    // Each entry turns its answer into a bool, true meaning that something came back. The profile
    // query returns a string, so there a non-null string counts as an answer.
    const struct {
        const char* what;
        std::function<bool()> answers;
    } cases[] = {
        {"MediaTypesForTlq", [&] { return acc.MediaTypesForTlq().has_value(); }},
        {"RollWidth", [&] { return acc.RollWidth().has_value(); }},
        {"PaperSize", [&] { return acc.PaperSize().has_value(); }},
        {"OptimizeMode", [&] { return acc.OptimizeMode(1, &idx).has_value(); }},
        {"MediaResolutionWithDatabit",
         [&] { return acc.MediaResolutionWithDatabit(1, 2, &idx).has_value(); }},
        {"MediaSupportMaxPass", [&] { return acc.MediaSupportMaxPass(1, 4, 2); }},
        {"MediaSupportHighest", [&] { return acc.MediaSupportHighest(1, 4, 2); }},
        {"MediaSupportICC", [&] { return !acc.MediaSupportICC(1, 4, 2, false).isNull(); }},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.answers()) << c.what;
    }
    EXPECT_EQ(idx, 77);
    uint32_t x = 9, y = 9, length = 9;
    acc.Offset(&x, &y);
    acc.MinLength(&length);
    // One comparison covers all three outputs, which must still hold the 9 they started with.
    EXPECT_EQ((std::vector<uint32_t>{9, 9, 9}), (std::vector<uint32_t>{x, y, length}));
}

// The default index is the default's position in the list handed back (not
// always 0), and stays as it was when the medium names no default.
TEST_F(MivoFacade, AccessorDefaultIndexIsThePositionOfTheDefault) {
    MediaFileSpec spec = fixtureMedia("UTF-8");
    spec.media[0].modes[0].hint = 0; // all three modes offered; the default is the third
    writeMediaFile(mediaDir_ + "/FIX1.plist", spec);
    MivoAccessor acc;
    QVariantList ids = printerIds();
    ASSERT_TRUE(acc.setModelAndList("Lmx F1", QString::fromStdString(plistDir_), &ids));
    uint16_t idx = 77;
    ASSERT_TRUE(acc.OptimizeMode(0x0001, &idx));
    EXPECT_EQ(idx, 2);
    idx = 77;
    ASSERT_TRUE(acc.MediaResolutionWithDatabit(0x0001, 2, &idx));
    // The position in the method list of mode 2, the same as the wrapper gives directly.
    EXPECT_EQ(idx, 1);
    idx = 77;
    ASSERT_TRUE(acc.OptimizeMode(0x001A, &idx));
    EXPECT_EQ(idx, 77);
}

TEST_F(MivoFacade, AccessorLanguageFollowsThePreferredLocalisation) {
    QVariantMap langs = MivoAccessor::MivoLang();
    // The table takes locale names as well as language names, so "zh_CN" and "Korean" are both
    // keys. The values are the wrapper's language codes.
    EXPECT_EQ(langs.size(), 8);
    EXPECT_EQ(langs.value("zh_CN").toInt(), 6);
    EXPECT_EQ(langs.value("Korean").toInt(), 7);

    struct Case {
        const char* locale;
        QString firstName;
    } cases[] = {
        {"ja_JP", QString::fromUtf8("普通紙")},
        {"zh_CN", QString::fromUtf8("普通纸")},
        {"sv_SE", "Plain"}, // not in the table: English
    };
    QVariantList ids = printerIds();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the accessor is made and given its model, so the language is in place
        // whichever step reads it.
        QLocale::setDefault(QLocale(c.locale));
        MivoAccessor acc;
        ASSERT_TRUE(acc.setModelAndList("Lmx F2", QString::fromStdString(plistDir_), &ids));
        MivoList media = acc.MediaTypes();
        ASSERT_TRUE(media);
        // The first medium carries its names in the media file, so the Chinese case works although
        // the fixture has no Chinese string list.
        EXPECT_EQ(media->at(0).toMap().value("name").toString(), c.firstName);
    }
}

} // namespace

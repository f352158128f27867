// The measured-data result file as both the wizard and the console name,
// re-extend and write it.

#include "ac_cdl_loader.h"
#include "ac_cgats_data_manager.h"
#include "ac_measured_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <string>

namespace {

using namespace orv::app;

QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TEST(MeasuredFile, ExtensionsAndProposedNames) {
    EXPECT_EQ("txt", measuredFileExtension(kMeasuredCgats));
    EXPECT_EQ("csv", measuredFileExtension(kMeasuredComma));
    EXPECT_EQ("txt", measuredFileExtension(kMeasuredTab));
    // Every field zero-padded; the seconds are not part of the name.
    EXPECT_EQ("Lmx_MEASURED_202503030905.csv",
              measuredFileName(local(2025, 3, 3, 9, 5, 59), kMeasuredComma));
    EXPECT_EQ("Lmx_MEASURED_202512312359.txt",
              measuredFileName(local(2025, 12, 31, 23, 59, 0), kMeasuredCgats));
    EXPECT_EQ("Lmx_MEASURED_202601020304.txt",
              measuredFileName(local(2026, 1, 2, 3, 4, 59), kMeasuredTab));
}

// Changing the type pop-up re-extends the path in the field. The wizard's
// former rule took a hidden file's name for an extension ("/a/.hidden" became
// "/a/.txt", losing the name); the console's kept the name but then never
// replaced a hidden file's real extension (".hidden.csv" became
// ".hidden.csv.txt"). Only a dot after the first character of the last
// component starts an extension.
TEST(MeasuredFile, ReExtension) {
    const struct {
        const char* in;
        int type;
        const char* out;
    } cases[] = {
        {"", kMeasuredComma, ""},
        {"/a/b.txt", kMeasuredComma, "/a/b.csv"},
        {"/a/b.csv", kMeasuredTab, "/a/b.txt"},
        {"/a/b.csv", kMeasuredCgats, "/a/b.txt"},
        {"/a/b", kMeasuredComma, "/a/b.csv"},
        {"/a.d/b", kMeasuredComma, "/a.d/b.csv"},
        {"/a/b.tar.gz", kMeasuredComma, "/a/b.tar.csv"},
        {"b.txt", kMeasuredComma, "b.csv"},
        // Where the two former rules differed:
        {"/a/.hidden", kMeasuredCgats, "/a/.hidden.txt"},
        {"/a/.hidden", kMeasuredComma, "/a/.hidden.csv"},
        {".hidden", kMeasuredComma, ".hidden.csv"},
        {"/a/.hidden.csv", kMeasuredTab, "/a/.hidden.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString(c.out), withMeasuredFileExtension(c.in, c.type))
            << c.in << " type " << c.type;
    }
}

TEST(MeasuredFile, TextKindOfEachType) {
    EXPECT_FALSE(measuredTextKind(kMeasuredCgats));
    EXPECT_EQ(measuredTextKind(kMeasuredComma), LMXCDL_FILETYPE_COMMA);
    EXPECT_EQ(measuredTextKind(kMeasuredTab), LMXCDL_FILETYPE_TAB);
    EXPECT_FALSE(measuredTextKind(3));
    EXPECT_FALSE(measuredTextKind(-1));
}

struct Unbind {
    ~Unbind() { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

QByteArray contents(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each type reaches its own writer of the colour data plug-in; a number no
// type has writes nothing.
TEST(MeasuredFile, EachTypeItsWriter) {
    ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(ORVANE_TEST_BRISOL));
    Unbind unbind;
    auto data = CGATSDataManager::create();
    ASSERT_TRUE(data);
    const cdlRGB rgb[2] = {{255, 128, 0}, {1, 2, 3}};
    ASSERT_EQ(data->setRGB(rgb, 2), 0u);
    const std::string dir = orv::test::makeTempDir("measured");
    const auto path = [&](const char* leaf) { return QString::fromStdString(dir + "/" + leaf); };
    ASSERT_EQ(writeMeasuredFile(*data, path("c.txt"), kMeasuredCgats), 0u);
    ASSERT_EQ(writeMeasuredFile(*data, path("a.csv"), kMeasuredComma), 0u);
    ASSERT_EQ(writeMeasuredFile(*data, path("t.txt"), kMeasuredTab), 0u);
    EXPECT_TRUE(contents(dir + "/c.txt").contains("BEGIN_DATA"));
    EXPECT_EQ("255.00,128.00,0.00\n1.00,2.00,3.00\n", contents(dir + "/a.csv"));
    EXPECT_EQ("255.00\t128.00\t0.00\n1.00\t2.00\t3.00\n", contents(dir + "/t.txt"));
    EXPECT_EQ(writeMeasuredFile(*data, path("x.txt"), 3), LMXCDL_RESULT{LMXCDL_CGATS_BAD_ARGUMENT});
    EXPECT_FALSE(QFile::exists(path("x.txt")));
}

} // namespace

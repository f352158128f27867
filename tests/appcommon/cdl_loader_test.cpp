// The colour data plug-in loader and the CGATS data manager against the real
// plug-in of this build, and against a plug-in that lacks exports.

#include "ac_cdl_loader.h"
#include "ac_cgats_data_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <lcms2.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the colour data wrappers and the data manager built on them, first with a plug-in that
// fails to bind and then with a complete one that a fixture binds for each test. Measured values
// go in through the manager's setters, out to files, and back through separate readers, so an
// error in writing is not hidden by the same error in reading. The last test needs no plug-in, as
// it uses only static conversions between records and lists of maps.
const std::string kBrisol = ORVANE_TEST_BRISOL;
const std::string kPartial = ORVANE_TEST_CDL_PARTIAL;

// Unbinds even when an assertion ends the test early, or if the partial plug-in should bind after
// all.
struct Unbind {
    ~Unbind() { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

TEST(CdlLoader, BindingIsAllOrNothing) {
    Unbind unbind;
    EXPECT_FALSE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kPartial));
    EXPECT_FALSE(LMXCDLWRAP_acceptProcAddress());
    EXPECT_EQ(LMXCDLWRAP_CreateCGATSInstance(), nullptr) << "the one bound name is not used";
    // Each family of functions has its own not-loaded code, 108, 207, 303 and 403 here, so one
    // common error value would not do.
    EXPECT_EQ(LMXCDLWRAP_ReadCGATS(nullptr, "x", 63), 108u);
    EXPECT_EQ(LMXCDLWRAP_CreateTiff(nullptr, "x", nullptr, 0), 207u);
    cdlCIELab lab{};
    double de = 0;
    EXPECT_EQ(LMXCDLWRAP_DeltaE(0, &de, lab, lab), 303u);
    EXPECT_EQ(LMXCDLWRAP_GetMChartIDList(nullptr, nullptr, nullptr), 403u);
    LMXCDLWRAP_DeleteCGATSInstance(nullptr);
    // Without a bound plug-in there is no instance to manage, so callers must test the result
    // before using it.
    EXPECT_FALSE(CGATSDataManager::create());

    EXPECT_FALSE(LMXCDLWRAP_initProcAddressFromCLDPlugin("/no/such/Brisol.bundle"));
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    // The second call finds nothing held and must be harmless.
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
}

// This build makes the real plug-in, so it must bind: every export the
// applications use is there.
struct RealPlugin : ::testing::Test {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against an unbound
    // plug-in; TearDown still runs.
    void SetUp() override { ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kBrisol)); }
    void TearDown() override { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

TEST_F(RealPlugin, ForwardsAndConverts) {
    cdlCIELab a{50, 10, 10}, b{50, 10, 10};
    // Starts at -1 so that the 0.0 for two equal colours proves the output was written.
    double de = -1;
    EXPECT_EQ(LMXCDLWRAP_DeltaE(0, &de, a, b), 0u);
    EXPECT_EQ(de, 0.0);

    auto m = CGATSDataManager::create();
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->dataDict());
    EXPECT_FALSE(m->RGBDataArray());
    EXPECT_FALSE(m->LABDataArray());
    uint16_t s = 1, e = 1, st = 1;
    EXPECT_FALSE(m->SpectroRefDataArray(&s, &e, &st));
    EXPECT_EQ(s, 1) << "outputs untouched when there are no records";

    const cdlCIELab labs[] = {{50, 1, -2}, {60, 3, 4}};
    ASSERT_EQ(m->setLAB(labs, 2), 0u);
    auto arr = m->LABDataArray();
    ASSERT_TRUE(arr);
    ASSERT_EQ(arr->size(), 2);
    EXPECT_EQ(arr->at(1).toMap().value("b").toDouble(), 4.0);
    // Room for one record against an array of two: the capacity argument has to stop the copy, and
    // the return value counts what was copied.
    cdlCIELab back[1] = {};
    EXPECT_EQ(CGATSDataManager::arraytocimLAB(*arr, back, 1), 1u) << "no copy past the array";
    EXPECT_EQ(back[0].a, 1.0);
}

TEST_F(RealPlugin, CMYKChartFileRoundTrip) {
    std::string path = orv::test::makeTempDir("cgats") + "/chart.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path) << "CGATS.17\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\n"
                           "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
                           "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 10 20 30 40\n2 0 0 0 100\n"
                           "END_DATA\n";
    auto m = CGATSDataManager::create();
    ASSERT_TRUE(m);
    ASSERT_EQ(m->readFile(QString::fromStdString(path)), 0u);
    auto dict = m->dataDict();
    ASSERT_TRUE(dict);
    EXPECT_EQ(dict->value("COLORSPACE").toString(), "CMYK");
    QVariantList data = dict->value("DataArray").toList();
    ASSERT_EQ(data.size(), 2);
    cdlCMYK records[2] = {};
    ASSERT_EQ(CGATSDataManager::arraytocimCMYK(data, records, 2), 2u);
    EXPECT_EQ(records[0].C, 10.0);
    EXPECT_EQ(records[0].K, 40.0);
    EXPECT_EQ(records[1].K, 100.0);
    auto cmyk = m->CMYKDataArray();
    ASSERT_TRUE(cmyk);
    ASSERT_EQ(cmyk->size(), 2);
    // The key is a lower-case ink letter; the first sample's yellow is 30.
    EXPECT_EQ(cmyk->at(0).toMap().value("y").toDouble(), 30.0);
}

// The fields of each line of a delimited text file.
std::vector<std::vector<std::string>> delimitedLines(const std::string& path, char sep) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::stringstream fs(line);
        for (std::string f; std::getline(fs, f, sep);) {
            fields.push_back(f);
        }
        lines.push_back(fields);
    }
    return lines;
}

// The writing road: a measured set made through the manager goes out in
// each format and comes back with the same values: the CGATS file through
// Little CMS's IT8 reader and the manager's own reading, the delimited texts
// field by field. Every value is exact in the decimals written.
TEST_F(RealPlugin, WritesEachFormatAndReadsBack) {
    auto m = CGATSDataManager::create();
    ASSERT_TRUE(m);
    cdlSensorInfo sensor{};
    std::snprintf(sensor.instrument, sizeof sensor.instrument, "Inline Unit");
    sensor.backing = 1;
    sensor.temperature = 23;
    sensor.humidity = 40;
    sensor.illumination = 2;
    ASSERT_EQ(m->setSensorInfo(sensor), 0u);
    const cdlCIELab lab[2] = {{50.5, -1.25, 2}, {90, 0.5, -3.75}};
    const cdlCIEXYZ xyz[2] = {{20.25, 21.5, 18}, {80, 85.25, 70.5}};
    // From 400 to 700 in steps of 10 there are 31 values.
    std::vector<double> values[2] = {std::vector<double>(31), std::vector<double>(31)};
    for (int j = 0; j < 31; ++j) {
        // Sixteenths are exact in binary and in four decimals, so the text files can be compared
        // with equality. The second sample runs backwards, so swapped samples show at both ends.
        values[0][size_t(j)] = j / 16.0;
        values[1][size_t(j)] = (30 - j) / 16.0;
    }
    // The records hold pointers into the vectors, which must not be resized while the records are
    // in use.
    const cdlSPECTRO_REF spectra[2] = {{400, 700, 10, values[0].data()},
                                       {400, 700, 10, values[1].data()}};
    ASSERT_EQ(m->setLAB(lab, 2), 0u);
    ASSERT_EQ(m->setXYZ(xyz, 2), 0u);
    ASSERT_EQ(m->setSpectroRef(spectra, 2), 0u);
    const std::string dir = orv::test::makeTempDir("write");
    const QString cgats = QString::fromStdString(dir + "/set.txt");
    ASSERT_EQ(m->writeCGATS(cgats), 0u);
    ASSERT_EQ(m->writeText(QString::fromStdString(dir + "/set.csv"), LMXCDL_FILETYPE_COMMA), 0u);
    ASSERT_EQ(m->writeText(QString::fromStdString(dir + "/set.tsv"), LMXCDL_FILETYPE_TAB), 0u);

    cmsHANDLE it8 = cmsIT8LoadFromFile(nullptr, (dir + "/set.txt").c_str());
    ASSERT_NE(it8, nullptr);
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_SETS"), 2);
    // The sample number, three Lab, three XYZ and 31 spectral columns make 38.
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "NUMBER_OF_FIELDS"), 1 + 3 + 3 + 31);
    EXPECT_STREQ(cmsIT8GetProperty(it8, "INSTRUMENTATION"), "Inline Unit");
    EXPECT_EQ(cmsIT8GetPropertyDbl(it8, "INSIDE_TEMPERATURE"), 23);
    for (int i = 0; i < 2; ++i) {
        // Samples are numbered from 1 in the file, so index 0 is looked up as "1".
        const std::string id = std::to_string(i + 1);
        SCOPED_TRACE("sample " + id);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "LAB_A"), lab[i].a, 1e-9);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "XYZ_Y"), xyz[i].Y, 1e-9);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "SPECTRAL_400"), values[i][0], 1e-9);
        EXPECT_NEAR(cmsIT8GetDataDbl(it8, id.c_str(), "SPECTRAL_700"), values[i][30], 1e-9);
    }
    // Only EXPECT_ checks stand between the null check and this call, so no early return can leak
    // the handle.
    cmsIT8Free(it8);

    // A new manager, so the values can only come from the file and not from what m still holds.
    auto back = CGATSDataManager::create();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->readFile(cgats), 0u);
    auto xyzBack = back->XYZDataArray();
    ASSERT_TRUE(xyzBack);
    ASSERT_EQ(xyzBack->size(), 2);
    EXPECT_EQ(xyzBack->at(1).toMap().value("y").toDouble(), 85.25);
    uint16_t start = 0, end = 0, step = 0;
    auto spectraBack = back->SpectroRefDataArray(&start, &end, &step);
    ASSERT_TRUE(spectraBack);
    EXPECT_EQ(std::vector<uint16_t>({start, end, step}), std::vector<uint16_t>({400, 700, 10}));
    ASSERT_EQ(spectraBack->size(), 2);
    // 550 is 15 steps above 400, so this is element 15 of the second sample, (30 - 15) / 16 =
    // 0.9375.
    EXPECT_EQ(spectraBack->at(1).toMap().value("spect_550").toDouble(), values[1][15]);

    for (const auto& [file, sep] : {std::pair{"set.csv", ','}, std::pair{"set.tsv", '\t'}}) {
        SCOPED_TRACE(file);
        const auto lines = delimitedLines(dir + "/" + file, sep);
        // One line for each sample, so there is no heading line.
        ASSERT_EQ(lines.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            // The column order is Lab, XYZ, then the spectrum: 6 + 31 = 37 fields, without the
            // sample number the CGATS file has.
            std::vector<double> expected = {lab[i].L, lab[i].a, lab[i].b,
                                            xyz[i].X, xyz[i].Y, xyz[i].Z};
            expected.insert(expected.end(), values[i].begin(), values[i].end());
            ASSERT_EQ(lines[i].size(), expected.size()) << "line " << i;
            for (size_t k = 0; k < expected.size(); ++k) {
                EXPECT_EQ(std::stod(lines[i][k]), expected[k]) << "line " << i << " field " << k;
            }
        }
        EXPECT_EQ(lines[0][0], "50.50") << "colour values with two decimals";
        // Field 7 is the second spectral value, 1 / 16.
        EXPECT_EQ(lines[0][7], "0.0625") << "spectral values with four";
    }
}

TEST(CGATSDictionaries, SpectraAndMissingKeys) {
    std::vector<double> v(31);
    for (int i = 0; i < 31; ++i) {
        v[size_t(i)] = i / 30.0;
    }
    cdlSPECTRO_REF r{400, 700, 10, v.data()};
    QVariantList arr = CGATSDataManager::cimSpectrotoArray(&r, 1, 31);
    ASSERT_EQ(arr.size(), 1);
    QVariantMap d = arr[0].toMap();
    EXPECT_EQ(d.value("startnm").toUInt(), 400u);
    EXPECT_EQ(d.value("stepnm").toUInt(), 10u);
    // The three wavelength entries and one entry for each value.
    EXPECT_EQ(d.size(), 3 + 31);
    EXPECT_TRUE(d.contains("spect_700"));

    // The -1 marks elements the conversion has not written.
    std::vector<double> back(31, -1), small(10, -1);
    // The caller supplies the value buffer; the conversion fills it and the wavelength fields.
    cdlSPECTRO_REF out{0, 0, 0, back.data()};
    ASSERT_EQ(CGATSDataManager::arraytocimSpectro(arr, &out, 1, 31), 1u);
    EXPECT_EQ(out.end, 700);
    EXPECT_EQ(back[30], 1.0);
    cdlSPECTRO_REF shortRec{0, 0, 0, small.data()};
    CGATSDataManager::arraytocimSpectro(arr, &shortRec, 1, 10);
    // With room for 10 of the 31 values, the last one copied is element 9, at 490.
    EXPECT_EQ(small[9], 9 / 30.0) << "values stop at the caller's capacity";

    // A step of 0 names no wavelengths; the record keeps its values.
    QVariantList zeroStep{QVariantMap{{"startnm", 400}, {"endnm", 700}, {"stepnm", 0}}};
    // Same size as before, so the vector keeps its storage and the pointer in out stays valid.
    back.assign(31, -1);
    CGATSDataManager::arraytocimSpectro(zeroStep, &out, 1, 31);
    EXPECT_EQ(back[0], -1);

    QVariantList rgb{QVariantMap{{"r", 1.0}, {"b", 3.0}}};
    // Starts at 9 so that the 0 in G shows a missing key being written as zero, not left alone.
    cdlRGB c{9, 9, 9};
    ASSERT_EQ(CGATSDataManager::arraytocimRGB(rgb, &c, 1), 1u);
    EXPECT_EQ(c.G, 0.0);
    EXPECT_EQ(CGATSDataManager::arraytocimRGB({}, &c, 1), 0u);
}

} // namespace

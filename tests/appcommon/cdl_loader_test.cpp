// The colour data plug-in loader and the CGATS data manager against the real
// plug-in of this build, and against a plug-in that lacks exports.

#include "ac_cdl_loader.h"
#include "ac_cgats_data_manager.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <dlfcn.h>
#include <fstream>

namespace {

const std::string kBrisol = ORVANE_TEST_BRISOL;
const std::string kPartial = ORVANE_TEST_CDL_PARTIAL;

struct Unbind {
    ~Unbind() { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

TEST(CdlLoader, BindingIsAllOrNothing) {
    Unbind unbind;
    EXPECT_FALSE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kPartial));
    EXPECT_FALSE(LMXCDLWRAP_acceptProcAddress());
    EXPECT_EQ(LMXCDLWRAP_CreateCGATSInstance(), nullptr) << "the one bound name is not used";
    EXPECT_EQ(LMXCDLWRAP_ReadCGATS(nullptr, "x", 63), 108u);
    EXPECT_EQ(LMXCDLWRAP_CreateTiff(nullptr, "x", nullptr, 0), 207u);
    cdlCIELab lab{};
    double de = 0;
    EXPECT_EQ(LMXCDLWRAP_DeltaE(0, &de, lab, lab), 303u);
    EXPECT_EQ(LMXCDLWRAP_GetMChartIDList(nullptr, nullptr, nullptr), 403u);
    LMXCDLWRAP_DeleteCGATSInstance(nullptr);
    EXPECT_FALSE(CGATSDataManager::create());

    EXPECT_FALSE(LMXCDLWRAP_initProcAddressFromCLDPlugin("/no/such/Brisol.bundle"));
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
}

// The real plug-in binds once it carries every export the applications use.
bool brisolComplete() {
    void* h = dlopen((kBrisol + "/Contents/MacOS/Brisol.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        return false;
    }
    bool ok = dlsym(h, "LMXCDL_CreateTiffEx") && dlsym(h, "LMXCDL_CalcTiffInfoEx");
    dlclose(h);
    return ok;
}

struct RealPlugin : ::testing::Test {
    void SetUp() override {
        if (!brisolComplete()) {
            GTEST_SKIP() << "the colour data plug-in of this build lacks its chart exports";
        }
        ASSERT_TRUE(LMXCDLWRAP_initProcAddressFromCLDPlugin(kBrisol));
    }
    void TearDown() override { LMXCDLWRAP_disposeProcAddressFromCLDPlugin(); }
};

TEST_F(RealPlugin, ForwardsAndConverts) {
    cdlCIELab a{50, 10, 10}, b{50, 10, 10};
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
    cdlCIELab back[1] = {};
    EXPECT_EQ(CGATSDataManager::arraytocimLAB(*arr, back, 1), 1u) << "no copy past the array";
    EXPECT_EQ(back[0].a, 1.0);
}

TEST_F(RealPlugin, CMYKChartFileRoundTrip) {
    std::string path = orv::test::makeTempDir("cgats") + "/chart.txt";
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
    EXPECT_EQ(d.size(), 3 + 31);
    EXPECT_TRUE(d.contains("spect_700"));

    std::vector<double> back(31, -1), small(10, -1);
    cdlSPECTRO_REF out{0, 0, 0, back.data()};
    ASSERT_EQ(CGATSDataManager::arraytocimSpectro(arr, &out, 1, 31), 1u);
    EXPECT_EQ(out.end, 700);
    EXPECT_EQ(back[30], 1.0);
    cdlSPECTRO_REF shortRec{0, 0, 0, small.data()};
    CGATSDataManager::arraytocimSpectro(arr, &shortRec, 1, 10);
    EXPECT_EQ(small[9], 9 / 30.0) << "values stop at the caller's capacity";

    // A step of 0 names no wavelengths; the record keeps its values.
    QVariantList zeroStep{QVariantMap{{"startnm", 400}, {"endnm", 700}, {"stepnm", 0}}};
    back.assign(31, -1);
    CGATSDataManager::arraytocimSpectro(zeroStep, &out, 1, 31);
    EXPECT_EQ(back[0], -1);

    QVariantList rgb{QVariantMap{{"r", 1.0}, {"b", 3.0}}};
    cdlRGB c{9, 9, 9};
    ASSERT_EQ(CGATSDataManager::arraytocimRGB(rgb, &c, 1), 1u);
    EXPECT_EQ(c.G, 0.0);
    EXPECT_EQ(CGATSDataManager::arraytocimRGB({}, &c, 1), 0u);
}

} // namespace

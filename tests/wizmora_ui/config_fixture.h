// What the configuration page tests share: the wizard's settings with a tiny
// chart limit, a "ReferenceFiles" folder of tiny CGATS charts, the real
// colour data plug-in for chart files and images, and a run work folder.
#pragma once

#include "ac_cdl_loader.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "bundle/bd_bundle.h"
#include "cups_operator.h"
#include "job_operator.h"
#include "plist/pl_codec.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_path_string.h"
#include "scripted_interaction.h"
#include "test_support.h"
#include "wizmora_ui/wz_config_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace orv::wizard::test {

inline const std::string kBrisol = ORVANE_TEST_BRISOL;
// The chart limit of the fixture settings.
inline constexpr int kChartMax = 4;

// The patch colours of the fixture charts: saturated, so a sampled pixel
// tells them apart from the grey ground and from each other.
inline const int kPatchRgb[][3] = {
    {230, 20, 20}, {20, 180, 40}, {30, 40, 220}, {240, 200, 20}, {200, 30, 200}};

// A CGATS chart of `n` patches, RGB (the fixture colours in turn) or CMYK.
inline std::string writeChart(const std::string& path, int n, bool rgb = true) {
    std::ofstream f(path);
    f << "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID "
      << (rgb ? "RGB_R RGB_G RGB_B" : "CMYK_C CMYK_M CMYK_Y CMYK_K")
      << "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " << n << "\nBEGIN_DATA\n";
    for (int i = 0; i < n; ++i) {
        const int* c = kPatchRgb[i % 5];
        f << i + 1 << " ";
        if (rgb) {
            f << c[0] << " " << c[1] << " " << c[2] << "\n";
        } else {
            f << "10 20 30 " << i << "\n";
        }
    }
    f << "END_DATA\n";
    return path;
}

// The wizard's bundle with the suite's resources and settings, except a
// chart limit of kChartMax.
inline std::string makeWizardBundle() {
    namespace fs = std::filesystem;
    const char* suite = std::getenv("ORVANE_SUITE_DIR");
    const std::string shipped = std::string(suite ? suite : "") +
                                "/Consolva.app/Contents/Wizmora/Wizmora.app/Contents/Resources";
    const std::string bundle = orv::test::makeTempDir("bundle") + "/Wizmora.app";
    const std::string resources = bundle + "/Contents/Resources";
    fs::create_directories(resources);
    for (const auto& e : fs::directory_iterator(shipped)) {
        if (e.path().filename() != "dqraqvca.plist") {
            fs::create_symlink(e.path(), resources + "/" + e.path().filename().string());
        }
    }
    auto common = pl::readFile(shipped + "/dqraqvca.plist");
    auto* root = pl::as<pl::Dictionary>(common.get());
    auto settings = pl::make<pl::Dictionary>();
    if (root) {
        if (const auto* s = pl::as<pl::Dictionary>(root->get("Settings"))) {
            for (const auto& [k, v] : s->items()) {
                settings->set(k, v);
            }
        }
    }
    settings->set("chart.max", pl::str(std::to_string(kChartMax)));
    auto out = pl::make<pl::Dictionary>();
    if (root) {
        for (const auto& [k, v] : root->items()) {
            out->set(k, v);
        }
    }
    out->set("Settings", settings);
    EXPECT_TRUE(pl::writeFile(resources + "/dqraqvca.plist", *out, pl::Format::Xml));
    auto info = pl::make<pl::Dictionary>();
    info->set("CFBundleIdentifier", pl::make<pl::String>(app::ColorVerifyIdentifier));
    info->set("CFBundleName", pl::make<pl::String>("Wizmora"));
    info->set("CFBundleExecutable", pl::make<pl::String>("Wizmora"));
    info->set("CFBundlePackageType", pl::make<pl::String>("APPL"));
    bundle::setMainBundleForTesting(bundle::Bundle::openWithInfo(bundle, info));
    return resources;
}

// The child of `w` named `name`; a failure when there is none.
template <class T>
T* in(QWidget* w, const char* name) {
    T* found = w->findChild<T*>(name);
    EXPECT_TRUE(found) << name;
    return found;
}

// Texts read back as their keys; the keys used as formats keep their
// placeholder after the key, so the filled-in value shows.
inline void installKeyTable() {
    orv::test::uiTestApplication();
    QHash<QString, QString> table;
    for (const char* key :
         {"WID004", "WID008", "WID071", "WID072", "WID083", "WID172", "WID227", "WID232", "WID298",
          "WID352", "WID353", "WID455", "WID608", "WID610", "WID612", "WID615", "WID628", "WID790",
          // pop-up items: a pop-up shows only the rows its table has texts for
          "WID206", "WID098", "WID207", "WID329", "WID330", "WID331", "WID279", "WID280", "WID281",
          "WID282", "WID283", "WID209", "WID210", "WID272", "WID114", "WID273", "WID274",
          "WID275"}) {
        table.insert(key, key);
    }
    for (const char* key : {"WID310", "WID368", "WID467"}) {
        table.insert(key, QString(key) + " %@");
    }
    app::installStringTable(table);
}

// A page that only has a view, for the shell's other pages.
struct BlankPage : WizardPage {
    QWidget page;
    QWidget* view() override { return &page; }
};

struct ConfigPages : ::testing::Test {
    static void SetUpTestSuite() {
        resources = new std::string(makeWizardBundle());
        bound = LMXCDLWRAP_initProcAddressFromCLDPlugin(kBrisol);
    }
    static void TearDownTestSuite() {
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
        bundle::setMainBundleForTesting(std::nullopt);
        delete resources;
        resources = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(bound);
        installKeyTable();
        wizmora::TaskDataManager::sharedDataManager().initializeMember();
        wizmora::StatusDataManager::sharedDataManager().initializeMember();
        wizmora::ImageDataManager::sharedDataManager().initializeMember();
        work = orv::test::makeTempDir("work");
        wizmora::TaskDataManager::sharedDataManager().setCurrentWorkDirectory(work);
        reference = orv::test::makeTempDir("ReferenceFiles");
        writeChart(reference + "/Chart3.txt", 3);
        writeChart(reference + "/Chart4.txt", kChartMax);
        chart = wizmora::ChartCreateManager::create();
        ASSERT_TRUE(chart);
    }
    void TearDown() override { chart.reset(); }

    // The host over the fixture charts, making chart images as a run does.
    std::unique_ptr<SwitchConfigViewController> makeHost() {
        auto host = std::make_unique<SwitchConfigViewController>(QString::fromStdString(reference));
        host->setChartObject(chart.get());
        host->setChartImageMaker([this](const std::string& cgats, const std::string& folder,
                                        const std::string& prefix, bool isPrint,
                                        wizmora::ChartCreateManager* c) {
            ++chartImagesMade;
            if (whileMakingChartImages) {
                whileMakingChartImages();
            }
            orv::jobs::JobOperator jobs(*cups, orv::jobs::runFoldersOfWorkFolder(), "English");
            return jobs.makeChartTiffFromCGATS(cgats, folder, prefix, isPrint, c);
        });
        return host;
    }

    static inline bool bound = false;
    static inline std::string* resources = nullptr;
    std::string work;
    std::string reference;
    std::unique_ptr<wizmora::ChartCreateManager> chart;
    std::unique_ptr<orv::jobs::CupsSeam> cups = orv::jobs::makeLibCupsSeam();
    int chartImagesMade = 0;
    // Run as the preview's chart images are made, in the midst of a rebuild.
    std::function<void()> whileMakingChartImages;
};

} // namespace orv::wizard::test

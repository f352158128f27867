// The print settings page's read of the loaded roll and medium against a
// simulated printer, through the real printer controller plug-in and the
// stand-in media information of a shipped model: which media are offered,
// what is selected, and the alerts for what cannot be.
#include "ac_bdl_loader.h"
#include "ac_dvk_operator.h"
#include "config_fixture.h"
#include "mivo_accessor.h"
#include "simPrinter.h"
#include "wizmora_ui/wz_print_config.h"

#include <QComboBox>
#include <QTest>

using namespace orv::wizard;
using orv::app::DVKOperator;
using orv::test::ScriptedInteraction;
using orv::wizard::test::ConfigPages;
using orv::wizmora::TaskDataManager;

namespace {

// Runs the page's media read end to end against a simulated printer on a loopback address, with a
// DVKOperator connected to it and a MivoAccessor holding the model's media list. SetUp wires
// accessor and page, startPrinter adds printer and operator, and readMedia starts the read and
// pumps events until it ends. The outcome is judged by alerts, pop-up selections and the shared
// task data. The read runs beside the main thread, so it is joined before the printer or operator
// goes away.
const std::string kPontrel = ORVANE_TEST_PONTREL;
using Tweak = std::function<void(printersim::PrinterConfig&)>;

// Member order carries meaning: the application is created before the page's widgets, and mivo is
// declared before page, which is given its address, so mivo is destroyed after page.
struct MediaRead : ConfigPages {
    static void SetUpTestSuite() {
        ConfigPages::SetUpTestSuite();
        pluginLoaded = BDLWRAP_initProcAddressFromBunlde(kPontrel);
        const std::string maker = orv::test::makeTempDir("maker");
        std::filesystem::create_directories(maker + "/VOLQ");
        std::filesystem::create_directory_symlink(
            orv::test::sourceDir() + "/standins/mivoapi2/data", maker + "/VOLQ/Frameworks");
        setenv("ORVANE_MAKER_ROOT", maker.c_str(), 1);
    }
    static void TearDownTestSuite() {
        BDLWRAP_disposeProcAddressFromBunlde();
        ConfigPages::TearDownTestSuite();
    }
    void SetUp() override {
        ConfigPages::SetUp();
        // The plug-in is loaded once for the suite, where the result is just stored; checking it
        // here fails the test before its body runs.
        ASSERT_TRUE(pluginLoaded);
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
        TaskDataManager::sharedDataManager().setPrinterModel("Lmx T7200");
        // 0x14 is in this list too, so its absence from the offered media must come from its flags
        // in the printer's media table.
        ids = {0x11, 0x12, 0x13, 0x14, 0x21};
        ASSERT_TRUE(mivo.setModelAndList("Lmx T7200", QString::fromStdString(*resources), &ids));
        page.setMediaListFolder(QString::fromStdString(*resources));
        page.setMivoObject(&mivo);
    }
    void TearDown() override {
        page.joinMediaRead();
        // Null when no printer was started, as in the test without a read or after a failed SetUp.
        if (printer) {
            printer->stop();
        }
        ConfigPages::TearDown();
    }

    void startPrinter(const Tweak& tweak) {
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(28);
        config.model.device.state = 5;
        // Runs after the defaults, so a tweak can override them, and before SimPrinter is built
        // from the config.
        tweak(config);
        printer = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer->start(&error)) << error;
        dvk = DVKOperator::create();
        ASSERT_TRUE(dvk);
        const s_prnConnectionInfo info{"IPv4", config.address.c_str(), "", nullptr};
        ASSERT_EQ(kPrinterResultSuccess, dvk->createPrinterAddress(&info));
        page.setDVKObject(dvk.get());
    }

    // Reads the loaded media and waits until every main-thread step ran.
    bool readMedia() {
        page.collectMediaInfo();
        // qWait runs the event loop, so main-thread steps of the read can finish; a plain sleep
        // would hold them up. 1000 rounds of 10 ms bound this wait at about 10 s.
        for (int i = 0; i < 1000 && page.isReadingMedia(); ++i) {
            QTest::qWait(10);
        }
        page.joinMediaRead();
        // Delivers what the read may have posted just before its thread ended, since the loop
        // above no longer runs by then.
        QCoreApplication::processEvents();
        return !page.isReadingMedia();
    }

    QComboBox* popup(const char* name) { return page.view()->findChild<QComboBox*>(name); }
    // The "hrmpid" of each offered medium.
    QList<int> offeredMedia() {
        QList<int> out;
        for (const QVariant& v : mivo.MediaTypesForTlq().value_or(QVariantList{})) {
            out << v.toMap().value("hrmpid").toInt();
        }
        return out;
    }

    static inline bool pluginLoaded = false;
    // The page is made with the fixture: the application comes first.
    bool appMade = (orv::test::uiTestApplication(), true);
    QVariantList ids;
    orv::mivo::MivoAccessor mivo;
    PrintConfigViewController page;
    std::unique_ptr<printersim::SimPrinter> printer;
    std::unique_ptr<DVKOperator> dvk;
};

// Roll 1 of the printer holds `medium` on a roll of size `sizeId`, loaded or
// not; media type 0x14 has neither the third nor the fourth flag.
Tweak loaded(uint16_t medium, uint16_t sizeId, uint8_t loadStatus = 1) {
    // Captures by value, because the returned tweak runs after the arguments of this call are
    // gone.
    return [=](printersim::PrinterConfig& c) {
        printersim::setMediaTable(c.model.device, {{0x11, "Plain"},
                                                   {0x12, "Coated"},
                                                   {0x13, "Glossy"},
                                                   {0x14, "Semi-gloss", 1, 1, 0},
                                                   {0x21, "Proof"}});
        c.model.device.trays = {{201, "Roll1", 5, 201, loadStatus, medium, sizeId, 6096, 0, 80, 0}};
        std::snprintf(c.model.control.info.lcdName, sizeof(c.model.control.info.lcdName), "%s",
                      "Panel Medium 250");
    };
}

} // namespace

TEST_F(MediaRead, LoadedRollAndMediumTable) {
    const struct {
        const char* name;
        Tweak printer;
        QStringList alerts;
        int rollHrmp; // selected afterwards; -1: not checked
        int mediaHrmp;
    } cases[] = {
        {"a listed roll of a listed medium is selected", loaded(0x13, 0x0103), {}, 0x0103, 0x13},
        {"a medium without the measuring flags is not offered",
         loaded(0x14, 0x0102),
         {"WID368 Panel Medium 250"},
         -1,
         -1},
        {"an unlisted roll width", loaded(0x12, 0x0999), {"WID610"}, -1, -1},
        {"nothing loaded", loaded(0x12, 0x0102, 0), {"WID353"}, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startPrinter(c.printer);
        ScriptedInteraction ui;
        ASSERT_TRUE(readMedia());
        EXPECT_EQ(c.alerts, ui.alertTexts());
        // The refill offers only the media the printer may measure on.
        EXPECT_EQ((std::vector<uint16_t>{0x11, 0x12, 0x13, 0x21}),
                  TaskDataManager::sharedDataManager().MitMediaArray());
        EXPECT_FALSE(offeredMedia().contains(0x14));
        // Pop-up and accessor list must agree in length, since the check of the selected medium
        // uses the pop-up index as a position in that list.
        EXPECT_EQ(offeredMedia().size(), popup("oMediaTypePopupBtn")->count());
        if (c.rollHrmp >= 0) {
            const auto rolls = mivo.RollWidth().value_or(QVariantList{});
            const int roll = popup("oRollWidthPopupBtn")->currentIndex();
            // currentIndex is -1 without a selection, and at() needs a valid position.
            ASSERT_GE(roll, 0);
            EXPECT_EQ(c.rollHrmp, rolls.at(roll).toMap().value("hrmpid").toInt());
            EXPECT_EQ(c.mediaHrmp,
                      offeredMedia().value(popup("oMediaTypePopupBtn")->currentIndex()));
        }
        if (!c.alerts.contains("WID353")) {
            EXPECT_EQ("Panel Medium 250", page.loadMediaName());
        }
        // The next row starts another printer on the same address, so this one has to stop first;
        // the join comes before that so that the read is no longer using it.
        page.joinMediaRead();
        printer->stop();
        dvk.reset();
        page.setDVKObject(nullptr);
    }
}

TEST_F(MediaRead, ChoosingTheSameMediumAgainRebuildsNothing) {
    QComboBox* media = popup("oMediaTypePopupBtn");
    QComboBox* modes = popup("oOptimizePopupBtn");
    ASSERT_GT(media->count(), 1);
    ASSERT_GT(modes->count(), 0);
    const int defaultMode = modes->currentIndex();
    // A stand-in for a user's other choice in the print-mode list.
    modes->addItem("kept");
    // The added row acts as a marker: a rebuild would remove it, so its survival shows that
    // selectMediaType left the list alone.
    modes->setCurrentIndex(modes->count() - 1);
    page.selectMediaType();
    EXPECT_EQ("kept", modes->currentText()) << "same medium: the list stays";

    media->setCurrentIndex(1);
    page.selectMediaType();
    EXPECT_NE("kept", modes->itemText(modes->count() - 1)) << "another medium: rebuilt";
    // A rebuilt list must also come back with a row selected.
    EXPECT_GE(modes->currentIndex(), 0);
    (void)defaultMode;
}

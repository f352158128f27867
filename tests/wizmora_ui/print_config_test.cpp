// The print settings page without a printer: the chart list of the
// "ReferenceFiles" folder, the chart check, opening the user's chart, Next
// with its refusals and stored values, and restoring a stored task.
#include "config_fixture.h"
#include "wizmora_ui/wz_print_config.h"

#include <QComboBox>
#include <QDialog>

using namespace orv::wizard;
using orv::test::ScriptedInteraction;
using orv::wizard::test::ConfigPages;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;
namespace fs = std::filesystem;

namespace {

// Callers use the result without a null check, so a wrong object name crashes the test instead of
// failing an expectation.
QComboBox* popup(PrintConfigViewController& page, const char* name) {
    return page.view()->findChild<QComboBox*>(name);
}

// Charts that pass the check, and one of each reason it refuses them for,
// with the fixture's limit.
struct ChartCase {
    const char* name;
    std::string path;
    const char* alert; // empty: taken
    // The size of the patch list expected after the check or a restore; 0 for a refused chart.
    size_t patches;
    bool taken() const { return alert[0] == '\0'; }
};

// The folder must already exist, because the cases are written into it as the table is built.
// missing.txt is deliberately not written, so its path leads nowhere.
std::vector<ChartCase> chartCases(const std::string& dir) {
    using orv::wizard::test::kChartMax;
    using orv::wizard::test::writeChart;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // case reads it.
    std::ofstream(dir + "/garbage.txt") << "not a chart\n";
    return {
        {"exactly the limit", writeChart(dir + "/max.txt", kChartMax), "", kChartMax},
        {"one more than the limit", writeChart(dir + "/over.txt", kChartMax + 1), "WID455", 0},
        {"no RGB data", writeChart(dir + "/cmyk.txt", 2, false), "WID232", 0},
        {"not a chart file", dir + "/garbage.txt", "WID232", 0},
        {"no such file", dir + "/missing.txt", "WID232", 0},
    };
}

} // namespace

TEST_F(ConfigPages, ChartListSkipsFoldersHiddenFilesAndTheCopyright) {
    const std::string dir = orv::test::makeTempDir("refs");
    orv::wizard::test::writeChart(dir + "/B.txt", 2);
    // B.txt is written before A.txt, so the order A, B expected below has to come from the list
    // and not from the order of creation.
    orv::wizard::test::writeChart(dir + "/A.txt", 2);
    orv::wizard::test::writeChart(dir + "/.hidden.txt", 2);
    orv::wizard::test::writeChart(dir + "/cgats-copyright.txt", 2);
    // A folder whose name ends in .txt would pass a test of the name alone, so the list has to
    // look at the kind of entry too.
    std::filesystem::create_directory(dir + "/folder.txt");
    ScriptedInteraction ui;
    PrintConfigViewController page;
    // A path is planted to see what loading does to it. With charts found it ends up empty, since
    // the title item is the one showing; with none found, further down, it stays.
    TaskDataManager::sharedDataManager().setChartPath("/kept.txt");
    ASSERT_TRUE(page.loadChartList(QString::fromStdString(dir)));
    QComboBox* charts = popup(page, "oChartPopupBtn");
    // The title item takes index 0, so two charts make three items and the charts start at index
    // 1.
    ASSERT_EQ(3, charts->count());
    EXPECT_EQ("WID227", charts->itemText(0));
    EXPECT_EQ("A.txt", charts->itemText(1));
    EXPECT_EQ("B.txt", charts->itemText(2));
    EXPECT_EQ("", TaskDataManager::sharedDataManager().ChartPath());
    EXPECT_EQ(3, popup(page, "oPaperCutTypePopupBtn")->count());

    // Only hidden files and the copyright: the title item alone, the path kept.
    const std::string quiet = orv::test::makeTempDir("quiet");
    orv::wizard::test::writeChart(quiet + "/.x.txt", 2);
    orv::wizard::test::writeChart(quiet + "/cgats-copyright.txt", 2);
    PrintConfigViewController empty;
    // The task data is shared between page objects and the first load emptied the path, so it is
    // planted again for the second page.
    TaskDataManager::sharedDataManager().setChartPath("/kept.txt");
    ASSERT_TRUE(empty.loadChartList(QString::fromStdString(quiet)));
    EXPECT_EQ(1, popup(empty, "oChartPopupBtn")->count());
    EXPECT_EQ("/kept.txt", TaskDataManager::sharedDataManager().ChartPath());
    EXPECT_TRUE(ui.alertTexts().isEmpty());

    // A missing folder: "WID628", and the wizard may quit without asking.
    PrintConfigViewController missing;
    EXPECT_FALSE(missing.loadChartList(QString::fromStdString(dir + "/none")));
    // One ScriptedInteraction serves the three loads, so this exact list also shows that the
    // failed load alerted once.
    EXPECT_EQ(QStringList{"WID628"}, ui.alertTexts());
    EXPECT_FALSE(StatusDataManager::sharedDataManager().isCloseWindow());
}

TEST_F(ConfigPages, ChartCheckTable) {
    // The limit is tried from both sides: a chart of kChartMax patches is taken, and one patch
    // more gives WID455 and no list.
    const auto cases = chartCases(orv::test::makeTempDir("charts"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case keeps one case's alert out of the next case's list.
        ScriptedInteraction ui;
        const auto rgb = PrintConfigViewController::checkChart(QString::fromStdString(c.path));
        EXPECT_EQ(c.taken() ? QStringList{} : QStringList{c.alert}, ui.alertTexts());
        // A refusal is an empty optional, not an empty list, and this must hold before the patches
        // are looked at.
        ASSERT_EQ(c.taken(), rgb.has_value());
        if (rgb) {
            ASSERT_EQ(c.patches, rgb->size());
            EXPECT_EQ((orv::wizmora::RgbPatch{230, 20, 20}), rgb->front());
        }
    }
}

TEST_F(ConfigPages, SelectingAndOpeningCharts) {
    auto host = makeHost();
    PrintConfigViewController& page = *host->printPage();
    QComboBox* charts = popup(page, "oChartPopupBtn");
    ScriptedInteraction ui;
    page.selectChart(charts->findText("Chart3.txt"));
    EXPECT_EQ(reference + "/Chart3.txt", TaskDataManager::sharedDataManager().ChartPath());
    // Choosing a chart stores its path and its patches together; later steps check both, so that
    // neither is left over from another chart.
    EXPECT_EQ(3u, TaskDataManager::sharedDataManager().RGBArray().size());

    // A file named like a listed chart, from elsewhere: refused, nothing changes.
    const std::string elsewhere = orv::test::makeTempDir("elsewhere");
    // This file has two patches, within the limit, and its path differs from the listed chart's.
    // What gets it refused is the file name it shares with Chart4.txt.
    orv::wizard::test::writeChart(elsewhere + "/Chart4.txt", 2);
    orv::wizard::test::writeChart(elsewhere + "/Mine.txt", 2);
    orv::wizard::test::writeChart(elsewhere + "/Big.txt", 9);
    const int items = charts->count();
    // The answers are used up in order, one for each openChart call: the namesake first, then the
    // chart with nine patches, then the user's own.
    ui.answerPanels({{QDialog::Accepted, QString::fromStdString(elsewhere + "/Chart4.txt")},
                     {QDialog::Accepted, QString::fromStdString(elsewhere + "/Big.txt")},
                     {QDialog::Accepted, QString::fromStdString(elsewhere + "/Mine.txt")}});
    page.openChart();
    EXPECT_EQ(QStringList{"WID608"}, ui.alertTexts());
    EXPECT_EQ(items, charts->count());
    // Refusing a namesake leaves the earlier choice in place, unlike the patch-count refusal
    // below, which falls back to the title at index 0.
    EXPECT_EQ("Chart3.txt", charts->currentText());
    const auto panels = ui.shown(orv::test::Shown::Kind::OpenPanel);
    ASSERT_EQ(1u, panels.size());
    EXPECT_EQ(QStringList{"txt"}, panels[0].buttons);

    // Too many patches: refused, the title shows.
    page.openChart();
    // The recorder is not cleared between calls, so the first refusal's alert is still at the
    // front of the list.
    EXPECT_EQ((QStringList{"WID608", "WID455"}), ui.alertTexts());
    EXPECT_EQ(items, charts->count());
    EXPECT_EQ(0, charts->currentIndex());

    // The user's own chart: a new item, chosen.
    page.openChart();
    ASSERT_EQ(items + 1, charts->count());
    EXPECT_EQ("Mine.txt", charts->currentText());
    EXPECT_EQ(elsewhere + "/Mine.txt", TaskDataManager::sharedDataManager().ChartPath());
    EXPECT_EQ(2u, TaskDataManager::sharedDataManager().RGBArray().size());

    // Every item loads its own file.
    page.selectChart(charts->findText("Chart4.txt"));
    // The refused namesake must not have replaced the listed item's path: Chart4.txt still leads
    // to the reference folder after Mine.txt was added.
    EXPECT_EQ(reference + "/Chart4.txt", TaskDataManager::sharedDataManager().ChartPath());
}

// A stored task's chart gets the check a chosen chart gets: one the check
// refuses brings no patches (nor keeps the previous chart's), and showing
// the page refuses it with the check's reason.
TEST_F(ConfigPages, RestoredChartGetsTheChartCheck) {
    auto host = makeHost();
    PrintConfigViewController& page = *host->printPage();
    QComboBox* charts = popup(page, "oChartPopupBtn");
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    const auto cases = chartCases(orv::test::makeTempDir("stored"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        // Each case starts with three patches loaded. A refused chart must then bring the size to
        // 0; a size of 3 would mean the previous chart's patches survived.
        page.selectChart(charts->findText("Chart3.txt"));
        ASSERT_EQ(3u, task.RGBArray().size());
        // The count starts at 1 so that a refusal can be seen setting it to 0, while a taken chart
        // leaves it at 1.
        orv::wizmora::ImageDataManager::sharedDataManager().setChartCount(1);
        StatusDataManager::sharedDataManager().setNewTask(false);
        page.setAllResourceFromHistory({{"kT_ChartPath", QString::fromStdString(c.path)}});
        // The stored path is kept even when the chart is refused; the patches tell the two apart
        // until the page is shown.
        EXPECT_EQ(c.path, task.ChartPath());
        EXPECT_EQ(c.patches, task.RGBArray().size());
        EXPECT_TRUE(ui.alertTexts().isEmpty()) << "nothing is said before the page shows";

        // The restore was silent, so this call has to bring up the refusal, and it also moves the
        // menu back to the title.
        page.initializeChartPopupIfNeed();
        EXPECT_EQ(c.taken() ? QStringList{} : QStringList{c.alert}, ui.alertTexts());
        EXPECT_EQ(c.taken() ? QString::fromStdString(fs::path(c.path).filename().string())
                            : "WID227",
                  charts->currentText());
        EXPECT_EQ(c.taken() ? 1 : 0,
                  orv::wizmora::ImageDataManager::sharedDataManager().ChartCount());
    }
}

TEST_F(ConfigPages, PrintNextRefusesWithoutAChartAndStoresCutAndTray) {
    auto host = makeHost();
    PrintConfigViewController& page = *host->printPage();
    ScriptedInteraction ui;
    page.nextAction();
    EXPECT_EQ(QStringList{"WID227"}, ui.alertTexts());
    // This flag is how the page reports a refused step; the alert alone would not hold the wizard
    // back.
    EXPECT_TRUE(StatusDataManager::sharedDataManager().isErrOrder());

    orv::wizmora::ImageDataManager::sharedDataManager().setRollWidth(1500);
    page.selectChart(popup(page, "oChartPopupBtn")->findText("Chart3.txt"));
    // The stored cut type is the menu index plus one, so index 2 is stored as 3. The tray is 512
    // whichever cut is chosen.
    const struct {
        int cutIndex;
        uint16_t cutType;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutIndex);
        popup(page, "oPaperCutTypePopupBtn")->setCurrentIndex(c.cutIndex);
        // Drops the WID227 alert of the refused Next above, so that the check after this Next sees
        // new alerts only.
        ui.clear();
        page.nextAction();
        // One small chart fits one job: no cut is needed, every mode passes.
        EXPECT_TRUE(ui.alertTexts().isEmpty());
        // The first Next left the flag set, so a Next that passes has to reset it.
        EXPECT_FALSE(StatusDataManager::sharedDataManager().isErrOrder());
        EXPECT_EQ(c.cutType, TaskDataManager::sharedDataManager().CutType());
        EXPECT_EQ(512, TaskDataManager::sharedDataManager().TrayID());
    }
}

TEST_F(ConfigPages, PrintRestoreIgnoresValuesOutsideTheMenus) {
    auto host = makeHost();
    PrintConfigViewController& page = *host->printPage();
    QComboBox* cut = popup(page, "oPaperCutTypePopupBtn");
    QComboBox* charts = popup(page, "oChartPopupBtn");
    const std::string other = orv::test::makeTempDir("stored");
    orv::wizard::test::writeChart(other + "/Stored.txt", 2);
    // The cases run on one page and build on each other, so their order matters. A stored cut n
    // selects item n - 1 for 1 to 3: 3 selects item 2, then 7 and 0 leave it there, 1 selects item
    // 0, and -1 leaves that.
    const struct {
        const char* name;
        QVariant cut;
        int cutIndexAfter;
    } cases[] = {
        {"cut 3 selects item 2", 3, 2}, {"cut 7 is ignored", 7, 2},   {"cut 0 is ignored", 0, 2},
        {"cut 1 selects item 0", 1, 0}, {"cut -1 is ignored", -1, 0},
    };
    ScriptedInteraction ui;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same unlisted chart is restored in each of the five rounds, which would pile up
        // items if it were added again each time.
        page.setAllResourceFromHistory(
            {{"kT_PaperCut", c.cut},
             {"kT_ChartPath", QString::fromStdString(other + "/Stored.txt")}});
        EXPECT_EQ(c.cutIndexAfter, cut->currentIndex());
    }
    // The unlisted stored chart was added once, with its file name.
    EXPECT_EQ(1, charts->findText("Stored.txt") >= 0 ? 1 : 0);
    // The title, Chart3.txt, Chart4.txt and one Stored.txt make four; a second copy would raise
    // the count.
    EXPECT_EQ(4, charts->count());
    EXPECT_EQ("Stored.txt", charts->currentText());
    EXPECT_EQ(2u, TaskDataManager::sharedDataManager().RGBArray().size());
    EXPECT_TRUE(ui.alertTexts().isEmpty());

    // Without a chart key: nothing chosen.
    page.setAllResourceFromHistory({});
    EXPECT_EQ("WID227", charts->currentText());
    // The path left by the last round must go as well, or the task would still name a chart while
    // the menu shows the title.
    EXPECT_EQ("", TaskDataManager::sharedDataManager().ChartPath());
}

// The configuration host and its preview: the zoom steps with the fit stop,
// the preview fitted at first and grey when empty, the print-size texts in
// both units and under a comma-decimal locale, the zoom buttons, the
// favourite button on the summary page only, the zoom buttons' icons, the
// preview's busy indicator during a rebuild, and a grab of the print
// settings page showing the chosen chart's patches.
#include "comma_locale.h"
#include "config_fixture.h"
#include "run_image_manager.h"
#include "wizmora_ui/wz_config_check.h"
#include "wizmora_ui/wz_image_view.h"
#include "wizmora_ui/wz_page_navigation.h"
#include "wizmora_ui/wz_print_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <clocale>

using namespace orv::wizard;
using orv::wizard::test::ConfigPages;
using orv::wizmora::ImageDataManager;
using orv::wizmora::StatusDataManager;
using orv::wizmora::TaskDataManager;

TEST(PreviewZoomSteps, StepsStopsAndEnds) {
    const struct {
        const char* name;
        int step;
        double fitInForce; // kNoFit or the fit ratio in force before
        bool in;
        double fitNow; // the scroll area's fit ratio now
        int stepAfter;
        double fitAfter;
        bool further;
    } cases[] = {
        {"out from -3 reaches the last step", -3, PreviewZoom::kNoFit, false, 5.0, -4,
         PreviewZoom::kNoFit, false},
        {"in from 3 reaches the last step", 3, PreviewZoom::kNoFit, true, 0.01, 4,
         PreviewZoom::kNoFit, false},
        {"out from -1 stops at a fit of 0.6", -1, PreviewZoom::kNoFit, false, 0.6, -1, 0.6, true},
        {"out from the fit of 0.6 goes to -2", -1, 0.6, false, 0.6, -2, PreviewZoom::kNoFit, true},
        {"in from the fit of 0.6 goes to -1", 0, 0.6, true, 0.6, -1, PreviewZoom::kNoFit, true},
        {"in from a fit, the area widened: the new fit", 0, 0.6, true, 0.7, 0, 0.7, true},
        {"in from a fit above every step: step 0", 0, 3.0, true, 3.0, 0, PreviewZoom::kNoFit, true},
        {"a fit on a step is no stop", 0, PreviewZoom::kNoFit, true, 1.25, 1, PreviewZoom::kNoFit,
         true},
        {"in from -4 is possible again", -4, PreviewZoom::kNoFit, true, 5.0, -3,
         PreviewZoom::kNoFit, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewZoom z;
        z.setStep(c.step);
        if (c.fitInForce != PreviewZoom::kNoFit) {
            z.startFitted(c.fitInForce);
        }
        EXPECT_EQ(c.further, z.zoom(c.in, c.fitNow));
        EXPECT_EQ(c.stepAfter, z.step());
        EXPECT_DOUBLE_EQ(c.fitAfter, z.fitRatio());
    }
    const double ratios[] = {0.1, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
    for (int s = -4; s <= 4; ++s) {
        EXPECT_DOUBLE_EQ(ratios[s + 4], PreviewZoom::stepRatio(s)) << s;
    }
    EXPECT_DOUBLE_EQ(1.0, PreviewZoom::stepRatio(5));
    EXPECT_DOUBLE_EQ(1.0, PreviewZoom::stepRatio(-5));
}

TEST(PreviewImageView, FirstPreviewFittedAndEmptyLayoutGrey) {
    orv::test::uiTestApplication();
    QScrollArea scroll;
    scroll.resize(300, 200);
    ImageView view(&scroll);
    scroll.show();

    // An empty layout: nothing but the grey ground.
    view.cleanUpPreview();
    view.draw();
    const QImage empty = scroll.viewport()->grab().toImage();
    for (const QPoint p : {QPoint(2, 2), QPoint(150, 100), QPoint(empty.width() - 3, 50)}) {
        EXPECT_EQ(QColor(Qt::gray).rgb(), empty.pixel(p) | 0xFF000000u) << p.x() << "," << p.y();
    }

    // The first layout opens fitted to the width; a re-preview keeps the zoom.
    view.cleanUpPreview();
    view.setImageRects({QRectF(0, 0, 600, 100)}, QRectF(), QSizeF(600, 400));
    view.draw();
    const double fit =
        double(scroll.contentsRect().width() - scroll.verticalScrollBar()->sizeHint().width()) /
        600.0;
    EXPECT_DOUBLE_EQ(fit, view.zoom().fitRatio());
    EXPECT_EQ(int(600 * fit), view.renderedImage().width());
    EXPECT_TRUE(view.zoomIn());
    const int step = view.zoom().step();
    view.cleanUpPreview();
    view.setImageRects({QRectF(0, 0, 600, 100)}, QRectF(), QSizeF(600, 400));
    view.draw();
    EXPECT_EQ(step, view.zoom().step());
    EXPECT_EQ(PreviewZoom::kNoFit, view.zoom().fitRatio());
    EXPECT_EQ(int(600 * PreviewZoom::stepRatio(step)), view.renderedImage().width());
}

// A page renders its first preview before it is laid out: once its scroll
// area takes its size the preview fits that width, centred on the grey
// ground; a zoom the user chose stays as it is.
TEST(PreviewImageView, TheFitFollowsTheScrollAreaAsItIsLaidOut) {
    orv::test::uiTestApplication();
    QScrollArea scroll;
    ImageView view(&scroll);
    view.cleanUpPreview();
    view.setImageRects({QRectF(0, 0, 600, 100)}, QRectF(), QSizeF(600, 150));
    view.draw(); // the scroll area still has its size before any layout
    scroll.resize(400, 300);
    scroll.show();
    QTest::qWait(0);
    const int fitted = int(600 * view.currentFitRatio());
    EXPECT_GT(fitted, 300);
    EXPECT_EQ(fitted, view.renderedImage().width());
    EXPECT_GE(view.width(), scroll.viewport()->width());
    const QImage shot = scroll.viewport()->grab().toImage();
    EXPECT_EQ(QColor(Qt::gray).rgb(), shot.pixel(1, shot.height() - 2) | 0xFF000000u);
    EXPECT_EQ(QColor(Qt::white).rgb(),
              shot.pixel(shot.width() / 2, shot.height() / 2) | 0xFF000000u);

    EXPECT_TRUE(view.zoomOut());
    const int stepped = view.renderedImage().width();
    scroll.resize(500, 300);
    QTest::qWait(0);
    EXPECT_EQ(stepped, view.renderedImage().width());
    EXPECT_GE(view.width(), scroll.viewport()->width());
}

TEST(ConfigHostPrintSize, TextsInBothUnitsWhateverTheLocale) {
    orv::wizard::test::installKeyTable();
    const struct {
        uint32_t rollWidth;
        uint32_t height;
        uint16_t dpi;
        bool milli;
        bool chart;
        const char* width;
        const char* length;
    } cases[] = {
        {6096, 0, 300, true, true, "WID083 609.6 WID071", "WID172 0.0 WID071"},
        {6096, 0, 300, false, true, "WID083 24.00 WID072", "WID172 0.00 WID072"},
        {1500, 3000, 300, true, true, "WID083 150.0 WID071", "WID172 254.0 WID071"},
        {1500, 3000, 300, false, true, "WID083 5.90 WID072", "WID172 10.00 WID072"},
        {1500, 3000, 300, true, false, "WID083 150.0 WID071", "WID172 0.0 WID071"},
        {1500, 3000, 300, false, false, "WID083 5.90 WID072", "WID172 0.00 WID072"},
    };
    // Qt's default locale and the C library's numbers both with a comma.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    orv::test::CommaDecimalLocale comma(LC_ALL);
    ASSERT_EQ("", comma.failure());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " / " + c.length);
        const PrintSizeTexts t = printSizeTexts(c.rollWidth, c.height, c.dpi, c.milli, c.chart);
        EXPECT_EQ(c.width, t.width);
        EXPECT_EQ(c.length, t.length);
    }
    QLocale::setDefault(before);
}

TEST_F(ConfigPages, HostZoomButtonsAndFavouriteOnlyOnTheSummary) {
    auto host = makeHost();
    host->view()->resize(900, 600);
    host->view()->show();
    ImageDataManager::sharedDataManager().setRollWidth(1500);
    host->selectViewController(0);
    auto* stack = host->view()->findChild<QStackedWidget*>("oSubBoxView");
    ASSERT_TRUE(stack);
    EXPECT_EQ(host->printPage()->view(), stack->currentWidget());

    // No chart yet: the length reads 0.
    host->updatePrintSize();
    auto* length = host->view()->findChild<QLabel*>("oHUnitLabel");
    ASSERT_TRUE(length);
    EXPECT_TRUE(length->text().startsWith("WID172 0.0 ")) << length->text().toStdString();

    auto* popup = host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn");
    host->printPage()->selectChart(popup->findText("Chart3.txt"));
    ASSERT_EQ(1, chartImagesMade);
    EXPECT_FALSE(host->imageView()->renderedImage().isNull());

    auto* in = host->view()->findChild<QPushButton*>("oZoomInBtn");
    auto* out = host->view()->findChild<QPushButton*>("oZoomOutBtn");
    ASSERT_TRUE(in && out);
    int clicks = 0;
    while (in->isEnabled() && clicks < 20) {
        QTest::mouseClick(in, Qt::LeftButton);
        ++clicks;
        EXPECT_TRUE(out->isEnabled());
    }
    EXPECT_FALSE(in->isEnabled());
    EXPECT_EQ(4, host->imageView()->zoom().step());
    QTest::mouseClick(out, Qt::LeftButton);
    EXPECT_TRUE(in->isEnabled());
    EXPECT_LT(host->imageView()->zoom().ratio(), 2.0);

    // The register button: nothing on the print and measurement pages.
    orv::test::ScriptedInteraction ui;
    for (int page : {0, 1}) {
        host->selectViewController(page);
        host->favoriteAction();
        EXPECT_FALSE(host->checkPage()->favoritePanel()->isVisible());
    }
    host->selectViewController(2);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = host->checkPage()->favoritePanel()->isVisible();
        host->checkPage()->favoritePanel()->reject();
    });
    host->favoriteAction();
    EXPECT_TRUE(shown);
}

TEST_F(ConfigPages, HostWithoutItsChartFolderTellsTheWizardToQuit) {
    orv::test::ScriptedInteraction ui;
    SwitchConfigViewController missing(QString::fromStdString(work + "/none"));
    EXPECT_FALSE(missing.chartsListed());
    EXPECT_EQ(QStringList{"WID628"}, ui.alertTexts());
    auto host = makeHost();
    EXPECT_TRUE(host->chartsListed());
    EXPECT_EQ(1u, ui.alertTexts().size());
}

TEST_F(ConfigPages, MissingStoredChartAlertsEachTimeThePageShows) {
    auto host = makeHost();
    StatusDataManager::sharedDataManager().setNewTask(false);
    TaskDataManager::sharedDataManager().setChartPath(work + "/gone.txt");
    orv::test::ScriptedInteraction ui;
    host->selectViewController(0);
    host->selectViewController(1);
    host->selectViewController(0);
    EXPECT_EQ((QStringList{"WID232", "WID232"}), ui.alertTexts());
    EXPECT_EQ(0, ImageDataManager::sharedDataManager().ChartCount());
    auto* popup = host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn");
    EXPECT_EQ("WID227", popup->currentText());
}

namespace {

void keepPicture(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/wizmora_ui";
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/" + name + ".png")) << name.toStdString();
}

bool near(QRgb a, const int* rgb, int tolerance = 40) {
    return std::abs(qRed(a) - rgb[0]) <= tolerance && std::abs(qGreen(a) - rgb[1]) <= tolerance &&
           std::abs(qBlue(a) - rgb[2]) <= tolerance;
}

} // namespace

// The print settings page with the fixture chart chosen, as the user sees it:
// the patches in their colours on the grey ground, and the print size.
TEST_F(ConfigPages, ScreenshotShowsTheChartOnTheGreyGround) {
    auto host = makeHost();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(host->view());
    window.resize(1000, 700);
    window.show();
    host->selectViewController(0);
    TaskDataManager::sharedDataManager().setPrintLabel(false);
    auto* label = host->printPage()->view()->findChild<QCheckBox*>("oPrintLabelChkBtn");
    label->setChecked(false);
    ImageDataManager::sharedDataManager().setRollWidth(1500);
    auto* popup = host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn");
    host->printPage()->selectChart(popup->findText("Chart3.txt"));
    ASSERT_FALSE(host->imageView()->renderedImage().isNull());
    // One step out of the fitted first preview leaves grey ground beside it.
    host->zoomOutPreview();
    QTest::qWait(0);

    const QImage shot = window.grab().toImage();
    keepPicture(shot, "print-settings-with-chart");

    // Each patch's centre: the chart's records give the patch grid of the
    // chart image, which the preview scales into its rect.
    ImageView* view = host->imageView();
    QRectF labelRect;
    QSizeF total;
    ImageDataManager::sharedDataManager().setResolution(60);
    const auto rects = orv::wizmora::ImageManager().previewImageRects(*chart, &labelRect, &total);
    ASSERT_TRUE(rects && !rects->empty());
    const cdlMChartStruct info = chart->chartInfoStruct(0);
    ASSERT_GT(info.columns, 0u);
    const double r = view->zoom().ratio();
    const QImage rendered = view->renderedImage();
    const QPoint origin =
        view->mapTo(&window, QPoint(std::max(0, (view->width() - rendered.width()) / 2),
                                    std::max(0, (view->height() - rendered.height()) / 2)));
    int sampled = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        // The patches of the first row, left to right in the chart's patch
        // area, after its side bar half a patch wide (the chart image is
        // drawn at its own size in its rect).
        const double x = rects->at(0).x() + info.patchAreaX + (i + 1.0) * info.patchWidth;
        const double y = rects->at(0).y() + info.patchAreaY + 0.5 * info.patchHeight;
        const QPoint p = origin + QPoint(int(x * r), int(y * r));
        if (!shot.rect().contains(p)) {
            continue;
        }
        ++sampled;
        EXPECT_TRUE(near(shot.pixel(p), orv::wizard::test::kPatchRgb[i]))
            << "patch " << i << " at " << p.x() << "," << p.y() << " is "
            << QColor(shot.pixel(p)).name().toStdString();
    }
    EXPECT_EQ(3, sampled);
    EXPECT_EQ(
        "WID206",
        host->printPage()->view()->findChild<QComboBox*>("oPaperCutTypePopupBtn")->currentText());
    // Beside the rendered preview the ground is grey.
    ASSERT_LT(rendered.width(), view->width());
    const QPoint ground = view->mapTo(&window, QPoint(2, 2));
    EXPECT_EQ(QColor(Qt::gray).rgb(), shot.pixel(ground) | 0xFF000000u);
    EXPECT_EQ("WID083 150.0 WID071",
              host->view()->findChild<QLabel*>("oWUnitLabel")->text().toStdString());
    EXPECT_TRUE(host->view()->findChild<QLabel*>("oHUnitLabel")->text().startsWith("WID172 "));
    EXPECT_FALSE(host->view()->findChild<QLabel*>("oHUnitLabel")->text().startsWith("WID172 0.0 "));
}

// The zoom buttons show their shipped pictures: a dark mark on clear ground,
// different for in and out.
TEST_F(ConfigPages, ZoomButtonsShowTheirIcons) {
    auto host = makeHost();
    QImage pictures[2];
    int i = 0;
    for (const char* name : {"oZoomInBtn", "oZoomOutBtn"}) {
        auto* button = host->view()->findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_FALSE(button->icon().isNull()) << name;
        const QImage picture = button->icon().pixmap(QSize(16, 16)).toImage();
        ASSERT_EQ(QSize(16, 16), picture.size()) << name;
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                opaque += qAlpha(picture.pixel(x, y)) > 128;
            }
        }
        EXPECT_GT(opaque, 30) << name;
        EXPECT_LT(opaque, 200) << name << ": clear ground around the mark";
        pictures[i++] = picture;
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

// The main window's busy indicator, handed on by the shell with the main
// window's buttons, shows while the preview is rebuilt and is hidden before
// and after.
TEST_F(ConfigPages, PreviewBusyIndicatorShowsOnlyDuringARebuild) {
    orv::wizard::test::BlankPage intro, tasks;
    auto host = makeHost();
    QWidget window;
    auto* box = new QStackedWidget(&window);
    auto* bottom = new QWidget(&window);
    const PageControls controls = makePageControls(bottom);
    QProgressBar* busy = makePrevProgressIndicator(bottom);
    static_cast<QBoxLayout*>(bottom->layout())->insertWidget(0, busy, 0, Qt::AlignRight);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(box, 1);
    layout->addWidget(bottom);
    busy->show();
    SwitchViewMainController shell(box, &intro, &tasks, host.get(), busy);
    EXPECT_TRUE(busy->isHidden()) << "stopped at load";
    EXPECT_EQ(nullptr, host->prevProgressObj());
    PageNavigator navigator(controls, &shell);
    EXPECT_EQ(busy, host->prevProgressObj());
    window.resize(1000, 700);
    window.show();
    ImageDataManager::sharedDataManager().setRollWidth(1500);
    shell.selectViewController(kConfigurationPage, SwitchConfigViewController::kPrintSettings);
    EXPECT_FALSE(busy->isVisible());

    bool shownDuring = false;
    QImage during;
    whileMakingChartImages = [&] {
        shownDuring = busy->isVisible();
        during = window.grab().toImage();
    };
    auto* popup = host->printPage()->view()->findChild<QComboBox*>("oChartPopupBtn");
    host->printPage()->selectChart(popup->findText("Chart3.txt"));
    ASSERT_EQ(1, chartImagesMade);
    EXPECT_TRUE(shownDuring);
    EXPECT_FALSE(busy->isVisible());
    ASSERT_FALSE(host->imageView()->renderedImage().isNull());
    const QImage after = window.grab().toImage();
    keepPicture(during, "preview-rebuilding");
    keepPicture(after, "preview-rebuilt");
    // The bar is drawn in its place during the rebuild only: the layout
    // keeps that place while the bar is hidden.
    const QRect place(busy->mapTo(&window, QPoint()), busy->size());
    ASSERT_TRUE(!place.isEmpty() && window.rect().contains(place));
    EXPECT_NE(during.copy(place), after.copy(place));
}

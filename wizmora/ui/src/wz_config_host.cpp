/*
 * Hosts the print, measurement and summary pages in one stacked area, beside a preview of the
 * chart layout that stays in place while the pages change. Selecting a page places its view in the
 * stack, and the button actions then go to that page. A chart change runs through changePreview:
 * createImage has the chart images made, preview hands their layout to the image view, and
 * updatePrintSize writes the sizes below it. These steps share the task and image data managers,
 * so their order matters, and the chart object has to be set before the preview can show anything.
 */
#include "wizmora_ui/wz_config_host.h"

#include "ac_localized.h"
#include "run_chart_create_manager.h"
#include "run_data_managers.h"
#include "run_image_manager.h"
#include "run_path_string.h"
#include "wizmora_ui/wz_config_check.h"
#include "wizmora_ui/wz_image_view.h"
#include "wizmora_ui/wz_measure_config.h"
#include "wizmora_ui/wz_print_config.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::wizard {

using wizmora::ImageDataManager;
using wizmora::PrinterDataManager;
using wizmora::StatusDataManager;
using wizmora::TaskDataManager;

QString fixedNumber(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// The roll width comes in tenths of a millimetre and the job height in dots at the given
// resolution. A width of 6100 reads 610.0 in millimetres or 24.01 in inches; a height of 3000 at
// 600 dots per inch reads 127.0 or 5.00. Without a chart, or with a resolution of 0, the length
// reads zero.
PrintSizeTexts printSizeTexts(uint32_t rollWidth, uint32_t printJobHeight, uint16_t resolution,
                              bool isMilli, bool hasChart) {
    // Single precision, as the sizes were always computed.
    const float r = float(resolution);
    float width = 0;
    float length = 0;
    if (isMilli) {
        width = float(rollWidth) / 10.0f;
        length = hasChart && r > 0 ? float(printJobHeight) * 25.4f / r : 0.0f;
    } else {
        // Inches are cut to hundredths, not rounded: 6100 / 254 is 24.0157 and becomes 24.01. The
        // metric branch leaves the rounding to fixedNumber.
        width = std::floor(float(rollWidth) / 254.0f * 100.0f) / 100.0f;
        length = hasChart && r > 0 ? std::floor(float(printJobHeight) / r * 100.0f) / 100.0f : 0.0f;
    }
    const int decimals = isMilli ? 1 : 2;
    const QString unit = app::localizedString(isMilli ? "WID071" : "WID072");
    return {app::localizedString("WID083") + " " + fixedNumber(width, decimals) + " " + unit,
            app::localizedString("WID172") + " " + fixedNumber(length, decimals) + " " + unit};
}

// The pages exist before the body runs, and the chart list is loaded before the delegates are set,
// so loading cannot call back into the host through them.
SwitchConfigViewController::SwitchConfigViewController(const QString& referenceFolder,
                                                       QObject* parent)
    : QObject(parent), print_(std::make_unique<PrintConfigViewController>()),
      measure_(std::make_unique<MeasureConfigViewController>()),
      check_(std::make_unique<ConfigCheckMainViewController>()) {
    buildView();
    chartsListed_ = print_->loadChartList(referenceFolder);
    print_->setDelegate(this);
    measure_->setDelegate(this);
}

SwitchConfigViewController::~SwitchConfigViewController() {
    // The pages' views may sit in the page area: take them out before the
    // pages delete them (unless a window that held the host's view took
    // them with it).
    if (view_) {
        releaseView();
    }
    print_.reset();
    measure_.reset();
    check_.reset();
    // The view is created without a parent, so the host deletes it itself; the stack, scroll area,
    // labels and zoom buttons go with it as its children.
    delete view_;
}

QWidget* SwitchConfigViewController::view() {
    return view_;
}

// The page area takes the left column over all three rows. The preview spans the two columns to
// its right, with the size labels and zoom buttons in the rows under it.
void SwitchConfigViewController::buildView() {
    view_ = new QWidget;
    view_->setObjectName("oConfigHostView");
    auto* grid = new QGridLayout(view_);
    subBox_ = new QStackedWidget(view_);
    subBox_->setObjectName("oSubBoxView");
    grid->addWidget(subBox_, 0, 0, 3, 1);
    scroll_ = new QScrollArea(view_);
    scroll_->setObjectName("oImageScrollView");
    scroll_->setMinimumSize(240, 320);
    grid->addWidget(scroll_, 0, 1, 1, 2);
    // The image view installs itself as the scroll area's widget in its constructor, so it is not
    // added to the grid.
    imageView_ = new ImageView(scroll_);
    widthLabel_ = new QLabel(view_);
    widthLabel_->setObjectName("oWUnitLabel");
    heightLabel_ = new QLabel(view_);
    heightLabel_->setObjectName("oHUnitLabel");
    grid->addWidget(widthLabel_, 1, 1);
    grid->addWidget(heightLabel_, 2, 1);
    // The icons ship as the library's resources.
    zoomInBtn_ = new QPushButton(QIcon(QStringLiteral(":/ZoomIn.png")), QString(), view_);
    zoomInBtn_->setObjectName("oZoomInBtn");
    zoomOutBtn_ = new QPushButton(QIcon(QStringLiteral(":/ZoomOut.png")), QString(), view_);
    zoomOutBtn_->setObjectName("oZoomOutBtn");
    grid->addWidget(zoomInBtn_, 1, 2);
    grid->addWidget(zoomOutBtn_, 2, 2);
    // Extra window width goes to the preview's column, not to the page area.
    grid->setColumnStretch(1, 1);
    QObject::connect(zoomInBtn_, &QPushButton::clicked, this, [this] { zoomInPreview(); });
    QObject::connect(zoomOutBtn_, &QPushButton::clicked, this, [this] { zoomOutPreview(); });
}

// Hands the placed view back to its page. removeWidget alone leaves the stack as its parent, and
// Qt would then delete the view together with the stack.
void SwitchConfigViewController::releaseView() {
    if (subCurrentView_) {
        subBox_->removeWidget(subCurrentView_);
        subCurrentView_->hide();
        subCurrentView_->setParent(nullptr);
        subCurrentView_ = nullptr;
    }
}

void SwitchConfigViewController::selectViewController(int index) {
    WizardPage* page = nullptr;
    switch (index) {
    case kPrintSettings:
        page = print_.get();
        break;
    case kMeasureSettings:
        page = measure_.get();
        break;
    case kSummary:
        page = check_.get();
        // The summary shows what was chosen on the other pages, so it is filled again at each
        // selection, before it becomes visible.
        check_->showConfiguration();
        check_->setDefaultBox();
        break;
    default:
        // An unknown index leaves the current page and current_ untouched.
        return;
    }
    releaseView();
    subViewController_ = page;
    // The page area is as wide as the widest page, so the preview beside it
    // keeps its width from page to page.
    int widest = 0;
    for (WizardPage* p :
         std::initializer_list<WizardPage*>{print_.get(), measure_.get(), check_.get()}) {
        const QWidget* v = p->view();
        // Both values are needed, because a view's explicit minimum width can exceed its size
        // hint.
        widest = std::max({widest, v->sizeHint().width(), v->minimumWidth()});
    }
    subBox_->setMinimumWidth(widest);
    QWidget* v = page->view();
    v->resize(subBox_->size());
    subBox_->addWidget(v);
    subBox_->setCurrentWidget(v);
    v->show();
    subCurrentView_ = v;
    current_ = index;
    // The keyboard loop joins the page's controls to the main window's
    // buttons: the page must be in that window first.
    page->setNextBtnResponder();
    // A stored task has already filled the pages through setAllResourceFromHistory; resetting the
    // measurement page to its defaults here would discard those values, so that happens for new
    // tasks only.
    const bool isNew = StatusDataManager::sharedDataManager().isNewTask();
    if (index == kPrintSettings) {
        if (isNew) {
            print_->setDelegate(this);
        }
        print_->initializeChartPopupIfNeed();
    } else if (index == kMeasureSettings) {
        measure_->setDelegate(this);
        if (isNew) {
            measure_->setDefaultValuesAndResource();
        }
        // Comes after the defaults, so the total time is worked out from the values the page ends
        // up with.
        measure_->changeTotalTimeFromHistory();
    }
}

// The button actions are forwarded to the page that selectViewController placed last, and do
// nothing while there is none.
void SwitchConfigViewController::nextAction() {
    if (subViewController_) {
        subViewController_->nextAction();
    }
}

void SwitchConfigViewController::backAction() {
    if (subViewController_) {
        subViewController_->backAction();
    }
}

void SwitchConfigViewController::helpAction() {
    if (subViewController_) {
        subViewController_->helpAction();
    }
}

void SwitchConfigViewController::favoriteAction() {
    // Only the summary page registers favourites.
    if (subViewController_) {
        subViewController_->favoriteAction();
    }
}

// Closing the top-level window sends it a close event, so the window can still refuse. The host
// does not end the wizard itself.
void SwitchConfigViewController::cancelAction() {
    if (view_ && view_->window()) {
        view_->window()->close();
    }
}

void SwitchConfigViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    print_->setMainWindowBtns(buttons);
    measure_->setMainWindowBtns(buttons);
    check_->setMainWindowBtns(buttons);
}

void SwitchConfigViewController::setMivoObject(mivo::MivoAccessor* mivo) {
    print_->setMivoObject(mivo);
}

void SwitchConfigViewController::setDVKObject(app::DVKOperator* dvk) {
    print_->setDVKObject(dvk);
}

void SwitchConfigViewController::setHistoryObject(taskstore::HistoryAccessor* history) {
    check_->setHistoryObject(history);
}

// The pointer is kept for later preview rebuilds. With a null chart createImage reports failure
// and preview leaves the image empty.
void SwitchConfigViewController::setChartObject(wizmora::ChartCreateManager* chart) {
    chart_ = chart;
    print_->setChartObject(chart);
    measure_->setChartObject(chart);
}

void SwitchConfigViewController::setRunStarter(std::function<void()> start) {
    check_->setRunStarter(std::move(start));
}

// Both pages take over the stored task before the preview is rebuilt, because the rebuild reads
// the chart path from the shared task data. The total time follows once the chart images are made.
void SwitchConfigViewController::setAllResourceFromHistory(const QVariantMap& task) {
    print_->setDelegate(this);
    print_->setAllResourceFromHistory(task);
    measure_->setAllResourceFromHistory(task);
    changePreview(true);
    measure_->changeTotalTimeFromHistory();
}

void SwitchConfigViewController::changeSavePaperStatus() {
    print_->changeSavePaperStatus();
}

void SwitchConfigViewController::setStatusImageProgress(bool busy) {
    if (!prevProgress_) {
        return;
    }
    prevProgress_->setVisible(busy);
    // A range of 0 to 0 turns a QProgressBar into a moving busy bar; 0 to 1 makes it an ordinary
    // bar again.
    prevProgress_->setRange(0, busy ? 0 : 1);
    if (busy) {
        // The rebuild that follows holds the event loop: paint the
        // indicator now, or the user would never see it.
        prevProgress_->repaint();
    }
}

// With rebuild false the existing chart images are kept and only the layout, picture and sizes are
// refreshed. A failed createImage needs no handling here, since it has already set the chart count
// to 0.
void SwitchConfigViewController::changePreview(bool rebuild) {
    setStatusImageProgress(true);
    if (rebuild) {
        createImage(chart_);
    }
    preview();
    setStatusImageProgress(false);
}

bool SwitchConfigViewController::createImage(wizmora::ChartCreateManager* chart) {
    const std::string& chartPath = TaskDataManager::sharedDataManager().ChartPath();
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    // The preview's own resolution, low enough to stay quick.
    images.setResolution(60);
    if (!chart || !makeChartImages_ || chartPath.empty()) {
        images.setChartCount(0);
        return false;
    }
    // Folder and prefix must match what the image view reads: it looks for tmp0.tif, tmp1.tif and
    // so on in the chart directory.
    const bool made =
        makeChartImages_(chartPath, wizmora::PathString::chartDirectory(), "tmp", false, chart);
    if (!made) {
        // A failed run may leave some images behind; the zero count keeps the layout data from
        // claiming a complete set.
        images.setChartCount(0);
    }
    return made;
}

void SwitchConfigViewController::preview() {
    QRectF label;
    QSizeF total;
    std::optional<std::vector<QRectF>> rects;
    if (chart_) {
        rects = wizmora::ImageManager().previewImageRects(*chart_, &label, &total);
    }
    if (!rects || rects->empty()) {
        total = QSizeF();
    }
    // Cleared even when nothing new follows, so an old chart never stays on screen. The image view
    // also notes here whether a picture was showing: if so, the next draw keeps the user's zoom
    // instead of fitting again.
    imageView_->cleanUpPreview();
    if (rects && !rects->empty()) {
        imageView_->setImageRects(*rects, label, total);
        imageView_->draw();
    }
    updatePrintSize();
}

// Works out the printed length at the print resolution, while the preview layout uses a much lower
// one. The image manager's resolution is swapped for the duration, so an early return added before
// the last line would leave the preview with the wrong value.
void SwitchConfigViewController::updatePrintSize() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    ImageDataManager& images = ImageDataManager::sharedDataManager();
    const uint16_t r = PrinterDataManager::ResolutionValue(task.ResolutionID());
    // The layout's resolution is borrowed for the print's own and given back.
    const uint16_t saved = images.Resolution();
    images.setResolution(r);
    const bool hasChart =
        !task.ChartPath().empty() && QFileInfo(QString::fromStdString(task.ChartPath())).isFile();
    if (hasChart && chart_) {
        const bool posBar = task.PatchType() == 0;
        const cdlPAreaStruct area =
            wizmora::ImageManager().chartArea(images.PatchCount(), r, posBar);
        // The order is fixed: the area gives the limits, this call stores the heights in the chart
        // object, and printJobHeight then reads them from there. Both calls need the same posBar
        // value.
        chart_->calcPrintChartHeights(area, task.ChartPath(), posBar);
        images.setPrintJobHeight(wizmora::ImageManager().printJobHeight(*chart_));
    }
    const PrintSizeTexts texts = printSizeTexts(images.RollWidth(), images.PrintJobHeight(), r,
                                                task.isMilli(), !task.ChartPath().empty());
    widthLabel_->setText(texts.width);
    heightLabel_->setText(texts.length);
    images.setResolution(saved);
}

void SwitchConfigViewController::zoomInPreview() {
    // zoomIn returns false once the largest step is reached, for example on going from 1.75 to
    // 2.0, and the button is then disabled. A step in means there is room to step out, so the
    // other button is enabled.
    zoomInBtn_->setEnabled(imageView_->zoomIn());
    zoomOutBtn_->setEnabled(true);
}

void SwitchConfigViewController::zoomOutPreview() {
    zoomOutBtn_->setEnabled(imageView_->zoomOut());
    zoomInBtn_->setEnabled(true);
}

// Writes the picture as currently rendered, so its size follows the zoom. Returns false when no
// preview is showing.
bool SwitchConfigViewController::createPreviewTiff() {
    return imageView_->writeImageFile();
}

} // namespace orv::wizard

/*
 * Runs the wizard page where the user picks a chart, the roll and the print mode. Media type,
 * optimize mode and resolution form a chain: each list is read from the printer accessor with the
 * ids chosen above it, so they have to be filled from the top down. A chart picked from the list
 * or the file dialog must pass a patch check before it goes to TaskDataManager and the host's
 * preview is rebuilt. nextAction refuses to leave the page or writes the choices to
 * TaskDataManager, and setAllResourceFromHistory puts a stored task's values back into the
 * controls.
 */
#include "wizmora_ui/wz_print_config.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "mivo_accessor.h"
#include "run_chart_create_manager.h"
#include "run_chart_files.h"
#include "run_image_manager.h"
#include "wizmora_ui/wz_config_host.h"
#include "wizmora_ui/wz_menu_tables.h"
#include "wizmora_ui/wz_small_panels.h"
#include "wz_page_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace orv::wizard {

using wizmora::ImageDataManager;
using wizmora::RgbPatch;
using wizmora::StatusDataManager;
using wizmora::TaskDataManager;

namespace {

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// The chart check with the settings' patch limit ("chart.max").
wizmora::ChartPatches readChart(const QString& path) {
    return wizmora::readChartPatches(path, app::ExternalParamManager().supportChartCountMax());
}

// A folder at that path does not count as a chart file.
bool isExistingFile(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// Fills `popup` with the `key` texts of `list`.
void fillPopup(QComboBox* popup, const QVariantList& list, const char* key) {
    for (const QVariant& v : list) {
        popup->addItem(v.toMap().value(key).toString());
    }
}

// Index -1, which an empty popup reports, gives an empty map. Its values convert to 0, so callers
// can read ids without a range check of their own.
QVariantMap entry(const QVariantList& list, int index) {
    return index >= 0 && index < list.size() ? list.at(index).toMap() : QVariantMap{};
}

// The first entry whose `key` equals `value` as an integer; -1 when none.
int indexOfValue(const QVariantList& list, const char* key, qint64 value) {
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value(key).toLongLong() == value) {
            return i;
        }
    }
    return -1;
}

} // namespace

PrintConfigViewController::PrintConfigViewController() : connecting_(makeConnectingPanel()) {
    buildView();
}

// The media read is joined while the widgets still exist. view_ was created without a parent and
// belongs to this page; deleting it deletes its child widgets and takes it out of any stack it
// sits in.
PrintConfigViewController::~PrintConfigViewController() {
    joinMediaRead();
    delete view_;
}

void PrintConfigViewController::buildView() {
    view_ = new QWidget;
    view_->setObjectName("oPrintConfigView");
    auto* grid = new QGridLayout(view_);
    int row = 0;
    // The three helpers capture row by reference, so each places its widget in whatever row is
    // current at the call. They do not advance it; the code between the calls does.
    auto label = [&](const char* name, const char* key) {
        auto* l = new QLabel(app::localizedString(key), view_);
        l->setObjectName(name);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto popup = [&](const char* name) {
        auto* p = new QComboBox(view_);
        p->setObjectName(name);
        grid->addWidget(p, row, 1);
        return p;
    };
    auto check = [&](const char* name, const char* key) {
        auto* c = new QCheckBox(app::localizedString(key), view_);
        c->setObjectName(name);
        grid->addWidget(c, row, 1);
        return c;
    };
    label("oChartLabel", "WID226");
    chartPopup_ = popup("oChartPopupBtn");
    chartRefBtn_ = new QPushButton(app::localizedString("WID079"), view_);
    chartRefBtn_->setObjectName("oChartRefBtn");
    // The last widget of a row advances the counter. Moving the ++ to an earlier widget would
    // split the row.
    grid->addWidget(chartRefBtn_, row++, 2);
    label("oRollWidthLabel", "WID202");
    rollWidthPopup_ = popup("oRollWidthPopupBtn");
    mediaInfoBtn_ = new QPushButton(app::localizedString("WID228"), view_);
    mediaInfoBtn_->setObjectName("oMediaInfoBtn");
    grid->addWidget(mediaInfoBtn_, row, 2);
    mediaInfoProgress_ = new QProgressBar(view_);
    mediaInfoProgress_->setObjectName("oMediaInfoProgress");
    // A 0 to 0 range gives a busy bar, as the length of the read is not shown.
    mediaInfoProgress_->setRange(0, 0);
    mediaInfoProgress_->setTextVisible(false);
    mediaInfoProgress_->setMaximumWidth(40);
    mediaInfoProgress_->hide();
    grid->addWidget(mediaInfoProgress_, row++, 3);
    savePaperChk_ = check("oSavePaperChkBtn", "WID229");
    ++row;
    label("oMediaTypeLabel", "WID143");
    mediaTypePopup_ = popup("oMediaTypePopupBtn");
    ++row;
    label("oOptimizeLabel", "WID203");
    optimizePopup_ = popup("oOptimizePopupBtn");
    ++row;
    label("oResolutionLabel", "WID204");
    resolutionPopup_ = popup("oResolutionPopupBtn");
    ++row;
    maxPassChk_ = check("oMaxPassChkBtn", "WID454");
    ++row;
    highestChk_ = check("oHighestLabelChkBtn", "WID688");
    ++row;
    label("oStockPlaceTypeLabel", "WID230");
    stockPlacePopup_ = popup("oStockPlaceTypePopupBtn");
    stockPlacePopup_->addItem(app::localizedString("WID607"));
    ++row;
    label("oPaperCutTypeLabel", "WID205");
    paperCutPopup_ = popup("oPaperCutTypePopupBtn");
    makeMenu(paperCutPopup_, CUT_TYPE_MENU);
    ++row;
    printLabelChk_ = check("oPrintLabelChkBtn", "WID231");
    printLabelChk_->setChecked(true);
    // The empty row after the last control takes the spare height, so the rows above stay together
    // at the top.
    grid->setRowStretch(++row, 1);
    // Item 0 is the prompt, not a chart. From here on popup item n belongs to chartPathArray_
    // entry n - 1, and code that adds to one must add to the other in the same order.
    chartPopup_->addItem(app::localizedString("WID227"));

    // activated is emitted for a choice by the user, not for setCurrentIndex. Code that moves a
    // popup itself must therefore call the matching select method when the dependent lists or
    // stored values have to follow.
    QObject::connect(chartPopup_, &QComboBox::activated, this, [this](int i) { selectChart(i); });
    QObject::connect(chartRefBtn_, &QPushButton::clicked, this, [this] { openChart(); });
    QObject::connect(mediaInfoBtn_, &QPushButton::clicked, this, [this] { collectMediaInfo(); });
    QObject::connect(rollWidthPopup_, &QComboBox::activated, this,
                     [this] { selectRollWidth(true); });
    QObject::connect(mediaTypePopup_, &QComboBox::activated, this, [this] { selectMediaType(); });
    QObject::connect(optimizePopup_, &QComboBox::activated, this, [this] { selectOptimizeMode(); });
    QObject::connect(resolutionPopup_, &QComboBox::activated, this, [this] { selectResolution(); });
    QObject::connect(savePaperChk_, &QCheckBox::clicked, this, [this] { clickSavePaper(); });
    QObject::connect(printLabelChk_, &QCheckBox::clicked, this, [this] { clickPrintLabel(); });
    // Brings the task in line with the box, which starts unticked.
    TaskDataManager::sharedDataManager().setSavePaper(savePaperChk_->isChecked());
}

bool PrintConfigViewController::loadChartList(const QString& referenceFolder) {
    const auto charts = wizmora::listChartFiles(referenceFolder);
    // No value means the folder could not be listed and stops here. An empty list is a normal
    // result and leaves just the prompt.
    if (!charts) {
        alertWithKey("WID628", app::kDialogCritical);
        StatusDataManager::sharedDataManager().setCloseWindowState(false);
        return false;
    }
    QStringList names;
    for (const QString& path : *charts) {
        names << fileName(path);
    }
    // Paths and names are appended in the same order, which keeps the item = entry + 1 relation.
    chartPathArray_ << *charts;
    if (!names.isEmpty()) {
        // The popup goes back to the prompt below, so the task must not keep an earlier chart
        // path.
        TaskDataManager::sharedDataManager().setChartPath("");
        chartPopup_->addItems(names);
    }
    showChartItem(0);
    return true;
}

// Returns the patches of a usable chart, or nothing after telling the user why. Callers need no
// alert of their own and only have to put their selection right.
std::optional<std::vector<RgbPatch>> PrintConfigViewController::checkChart(const QString& path) {
    wizmora::ChartPatches chart = readChart(path);
    switch (chart.fault) {
    case wizmora::ChartFault::None:
        return std::move(chart.patches);
    case wizmora::ChartFault::TooManyPatches:
        alertWithKey("WID455", app::kDialogCritical);
        return std::nullopt;
    case wizmora::ChartFault::Unreadable:
        break;
    }
    alertWithKey("WID232", app::kDialogCritical);
    return std::nullopt;
}

// Gives the popup item, not the index into chartPathArray_: the first chart gives 1, and the
// prompt or an empty selection gives -1.
int PrintConfigViewController::chartSelection() const {
    return chartPopup_->currentIndex() >= 1 ? chartPopup_->currentIndex() : -1;
}

void PrintConfigViewController::showChartItem(int item) {
    chartPopup_->setCurrentIndex(item);
}

void PrintConfigViewController::clearChartSelection() {
    showChartItem(0);
}

// Expects a chart that has passed checkChart. The preview call comes last, when the task already
// holds the new path, patches and print mode texts.
void PrintConfigViewController::takeChart(const QString& path, const std::vector<RgbPatch>& rgb) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    task.setChartPath(path.toStdString());
    task.setPrintLabel(printLabelChk_->isChecked());
    task.setMediaTypeStr(mediaTypePopup_->currentText().toStdString());
    task.setOptimizeStr(optimizePopup_->currentText().toStdString());
    task.setResolutionStr(resolutionPopup_->currentText().toStdString());
    task.setRGBArray(rgb);
    changeTiffPreview(true);
}

void PrintConfigViewController::selectChart(int item) {
    showChartItem(item);
    // Choosing the prompt returns here and leaves the task's chart path as it was. nextAction
    // therefore has to look at the popup as well as at the path.
    if (item < 1 || item > chartPathArray_.size()) {
        return;
    }
    const QString path = chartPathArray_.at(item - 1);
    const auto rgb = checkChart(path);
    if (!rgb) {
        // The refused chart stays in the list, but the popup returns to the prompt so that it does
        // not look chosen.
        clearChartSelection();
        return;
    }
    takeChart(path, *rgb);
}

void PrintConfigViewController::openChart() {
    QFileDialog panel(view_);
    QString chosen;
    if (app::runModalWithExts(panel, {"txt"}, {}, &chosen) != QDialog::Accepted ||
        chosen.isEmpty()) {
        return;
    }
    for (const QString& p : chartPathArray_) {
        // Compares file names, not full paths, because the popup shows names alone: a/x.txt and
        // b/x.txt would look the same there.
        if (fileName(p) == fileName(chosen)) {
            alertWithKey("WID608", app::kDialogCritical);
            return;
        }
    }
    const auto rgb = checkChart(chosen);
    if (!rgb) {
        clearChartSelection();
        return;
    }
    // Added to both lists only after the check, so a refused file leaves no entry. The new item is
    // the last one, count() - 1.
    chartPathArray_ << chosen;
    chartPopup_->addItem(fileName(chosen));
    showChartItem(chartPopup_->count() - 1);
    takeChart(chosen, *rgb);
}

// A true argument is passed when the chart or the roll width changes or the page is reset; the
// save paper and label boxes pass false. Without a host nothing happens.
void PrintConfigViewController::changeTiffPreview(bool rebuild) {
    if (host_) {
        host_->changePreview(rebuild);
    }
}

// ---- media popups

void PrintConfigViewController::setMivoObject(mivo::MivoAccessor* mivo) {
    mivo_ = mivo;
    // The order of these calls matters: each one reads the current item of the popups filled
    // before it.
    setRollSize();
    setMediaType();
    setOptimizeMode();
    setMediaResolution();
    setMaxPassHighestAndIcc();
    optimizePopup_->setCurrentIndex(optimizePopup_->count() > 0 ? 0 : -1);
    // The remembered names let selectMediaType and selectOptimizeMode tell a real change from
    // choosing the same item again. While they are empty, both methods do nothing.
    tmpMediaName_ = mediaTypePopup_->currentText();
    tmpOptMode_ = optimizePopup_->currentText();
}

void PrintConfigViewController::setRollSize() {
    rollWidthPopup_->clear();
    // Without an accessor, or when the read gives no value, the list is empty and the width in
    // ImageDataManager is left alone.
    rollWidthArray_ = mivo_ ? mivo_->RollWidth().value_or(QVariantList{}) : QVariantList{};
    fillPopup(rollWidthPopup_, rollWidthArray_, "rollwidth");
    if (!rollWidthArray_.isEmpty()) {
        rollWidthPopup_->setCurrentIndex(0);
        ImageDataManager::sharedDataManager().setRollWidth(
            entry(rollWidthArray_, 0).value("id").toUInt());
    }
}

void PrintConfigViewController::setMediaType() {
    mediaTypePopup_->clear();
    mediaTypeArray_ = mivo_ ? mivo_->MediaTypesForTlq().value_or(QVariantList{}) : QVariantList{};
    // Qt selects the first item added to an empty combo box, so setOptimizeMode finds item 0
    // current without a call here.
    fillPopup(mediaTypePopup_, mediaTypeArray_, "name");
}

void PrintConfigViewController::setOptimizeMode() {
    // Popup and list are cleared before the early return, so modes of an earlier medium cannot
    // stay behind.
    optimizePopup_->clear();
    optimizeArray_.clear();
    if (mediaTypeArray_.isEmpty() || !mivo_) {
        return;
    }
    uint16_t def = 0;
    const auto media = entry(mediaTypeArray_, mediaTypePopup_->currentIndex());
    optimizeArray_ =
        mivo_->OptimizeMode(uint16_t(media.value("id").toUInt()), &def).value_or(QVariantList{});
    fillPopup(optimizePopup_, optimizeArray_, "optimize");
    // def is used as a position in the list, not as an id. If it lies outside, say 4 in a list of
    // 3, the first mode is taken.
    optimizePopup_->setCurrentIndex(def < optimizeArray_.size() ? def : 0);
}

void PrintConfigViewController::setMediaResolution() {
    resolutionPopup_->clear();
    resolutionArray_.clear();
    // Needs both levels above. When either is empty the resolution list stays empty too, and the
    // checks on it elsewhere skip their work.
    if (mediaTypeArray_.isEmpty() || optimizeArray_.isEmpty() || !mivo_) {
        return;
    }
    uint16_t def = 0;
    const auto media = entry(mediaTypeArray_, mediaTypePopup_->currentIndex());
    const auto mode = entry(optimizeArray_, optimizePopup_->currentIndex());
    resolutionArray_ = mivo_
                           ->MediaResolutionWithDatabit(uint16_t(media.value("id").toUInt()),
                                                        uint16_t(mode.value("id").toUInt()), &def)
                           .value_or(QVariantList{});
    fillPopup(resolutionPopup_, resolutionArray_, "method");
    resolutionPopup_->setCurrentIndex(def < resolutionArray_.size() ? def : 0);
    // setCurrentIndex does not emit activated, so the handler is called here. It stores the new
    // resolution, updates the print size and ends the chain with setMaxPassHighestAndIcc.
    selectResolution();
}

// Asks the accessor what the chosen medium, mode and resolution support. It depends on all three
// popups, so it must run after they are settled; if one of the lists is empty, both boxes keep
// their state.
void PrintConfigViewController::setMaxPassHighestAndIcc() {
    if (mediaTypeArray_.isEmpty() || optimizeArray_.isEmpty() || resolutionArray_.isEmpty() ||
        !mivo_) {
        return;
    }
    const auto media =
        uint16_t(entry(mediaTypeArray_, mediaTypePopup_->currentIndex()).value("id").toUInt());
    const auto mode =
        uint16_t(entry(optimizeArray_, optimizePopup_->currentIndex()).value("id").toUInt());
    const auto method =
        uint16_t(entry(resolutionArray_, resolutionPopup_->currentIndex()).value("id").toUInt());
    const bool maxPass = mivo_->MediaSupportMaxPass(media, mode, method);
    maxPassChk_->setEnabled(maxPass);
    if (!maxPass) {
        // A disabled box must not stay ticked, since nextAction stores the tick without asking
        // whether the box is enabled.
        maxPassChk_->setChecked(false);
    }
    const bool highest = mivo_->MediaSupportHighest(media, mode, method);
    highestChk_->setEnabled(highest);
    if (!highest) {
        highestChk_->setChecked(false);
    }
    // The support answer, not the box: the profile follows what the medium can do.
    const QString icc = mivo_->MediaSupportICC(media, mode, method, maxPass);
    // An empty answer leaves the profile name already in the task.
    if (!icc.isEmpty()) {
        TaskDataManager::sharedDataManager().setAutoIccFile(icc.toStdString());
    }
}

void PrintConfigViewController::selectRollWidth(bool rebuildPreview) {
    // With no roll list, entry gives an empty map and the stored width becomes 0.
    ImageDataManager::sharedDataManager().setRollWidth(
        entry(rollWidthArray_, rollWidthPopup_->currentIndex()).value("id").toUInt());
    if (rebuildPreview) {
        changeTiffPreview(true);
    }
}

void PrintConfigViewController::selectMediaType() {
    const QString title = mediaTypePopup_->currentText();
    // Choosing the same medium again must not refill the lists below, which would throw away the
    // user's mode and resolution.
    if (tmpMediaName_.isEmpty() || tmpMediaName_ == title) {
        return;
    }
    setOptimizeMode();
    setMediaResolution();
    tmpMediaName_ = title;
    // The refill may have moved the optimize popup to another mode. Remembering that one keeps the
    // comparison in selectOptimizeMode correct.
    if (!tmpOptMode_.isEmpty()) {
        tmpOptMode_ = optimizePopup_->currentText();
    }
}

void PrintConfigViewController::selectOptimizeMode() {
    const QString title = optimizePopup_->currentText();
    if (tmpOptMode_.isEmpty() || tmpOptMode_ == title) {
        return;
    }
    // Only the resolution depends on the mode, so the media type and the mode list stay as they
    // are.
    setMediaResolution();
    tmpOptMode_ = title;
}

void PrintConfigViewController::selectResolution() {
    if (!resolutionArray_.isEmpty()) {
        TaskDataManager& task = TaskDataManager::sharedDataManager();
        const auto method = entry(resolutionArray_, resolutionPopup_->currentIndex());
        // Two ids come from one entry: "resid" is the resolution and "id" the quality. The same
        // "id" is what the accessor is asked about and what a stored task is matched by.
        task.setResolutionID(uint16_t(method.value("resid").toUInt()));
        task.setResolutionQualityID(uint16_t(method.value("id").toUInt()));
        task.setResolutionStr(resolutionPopup_->currentText().toStdString());
    }
    if (host_) {
        host_->updatePrintSize();
    }
    // Runs even with an empty list, where it returns at once. It comes last because its answers
    // depend on the resolution now selected.
    setMaxPassHighestAndIcc();
}

void PrintConfigViewController::clickSavePaper() {
    TaskDataManager::sharedDataManager().setSavePaper(savePaperChk_->isChecked());
    changeTiffPreview(false);
}

void PrintConfigViewController::clickPrintLabel() {
    TaskDataManager::sharedDataManager().setPrintLabel(printLabelChk_->isChecked());
    changeTiffPreview(false);
}

// Copies the task's state into the box, including whether the user may change it. setChecked emits
// no clicked, so clickSavePaper does not run in return.
void PrintConfigViewController::changeSavePaperStatus() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    savePaperChk_->setChecked(task.SavePaper());
    savePaperChk_->setEnabled(task.SavePaperCntlState());
}

// ---- main window buttons

void PrintConfigViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    mainWindowBtns_ = buttons;
}

void PrintConfigViewController::setNextBtnResponder() {
    // Position 0 is Next and position 1 is Back, as PageNavigator passes them. With fewer buttons
    // the focus and Tab order are left alone.
    if (mainWindowBtns_.size() < 2) {
        return;
    }
    QWidget* next = mainWindowBtns_.at(0);
    next->setFocus();
    setKeyViewLoop({next, chartRefBtn_, rollWidthPopup_, mediaInfoBtn_, savePaperChk_,
                    mediaTypePopup_, optimizePopup_, resolutionPopup_, stockPlacePopup_,
                    paperCutPopup_, printLabelChk_, mainWindowBtns_.at(1)});
}

// Both refusals come before the first write, so a refused step leaves the task's values unchanged.
// PageNavigator reads the error flag straight after this call and stays on the page if it is set.
void PrintConfigViewController::nextAction() {
    StatusDataManager& status = StatusDataManager::sharedDataManager();
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The popup must stand on a chart and its file must still be there, since it can disappear
    // after it was chosen.
    if (chartSelection() < 0 || !isExistingFile(task.ChartPath())) {
        status.setErrOrder(true);
        alertWithKey("WID227", app::kDialogWarning);
        return;
    }
    // The first cut item skips this test, and so does a page without a chart object.
    if (paperCutPopup_->currentIndex() > 0 && chart_ &&
        wizmora::ImageManager().isNeedCutInTask(*chart_)) {
        status.setErrOrder(true);
        alertWithKey("WID455", app::kDialogCritical);
        return;
    }
    status.setErrOrder(false);
    // An empty list has nothing to say, so the task keeps its earlier values for that group. The
    // same holds for the three groups below.
    if (!rollWidthArray_.isEmpty()) {
        const auto roll = entry(rollWidthArray_, rollWidthPopup_->currentIndex());
        task.setRollWidthID(roll.value("id").toUInt());
        task.setRollWidthHrmpID(roll.value("hrmpid").toUInt());
        task.setRollWidthStr(rollWidthPopup_->currentText().toStdString());
    }
    if (!mediaTypeArray_.isEmpty()) {
        const auto media = entry(mediaTypeArray_, mediaTypePopup_->currentIndex());
        task.setMediaTypeID(uint16_t(media.value("id").toUInt()));
        task.setMediaTypeHrmpID(uint16_t(media.value("hrmpid").toUInt()));
        task.setMediaTypeLargeHrmpID(uint16_t(media.value("hrmplargeid").toUInt()));
        task.setMediaTypeStr(mediaTypePopup_->currentText().toStdString());
    }
    if (!optimizeArray_.isEmpty()) {
        task.setOptimizeID(
            uint16_t(entry(optimizeArray_, optimizePopup_->currentIndex()).value("id").toUInt()));
        task.setOptimizeStr(optimizePopup_->currentText().toStdString());
    }
    if (!resolutionArray_.isEmpty()) {
        const auto method = entry(resolutionArray_, resolutionPopup_->currentIndex());
        task.setResolutionID(uint16_t(method.value("resid").toUInt()));
        task.setResolutionQualityID(uint16_t(method.value("id").toUInt()));
        task.setResolutionStr(resolutionPopup_->currentText().toStdString());
        // Stored only here; selectResolution sets the other resolution values as soon as they
        // change, but not this one.
        task.setDatabitID(uint16_t(method.value("databitid").toUInt()));
    }
    task.setTrayID(kRollTrayId);
    // The stored cut type counts from 1: item 0 gives 1 and item 2 gives 3. An index of -1 is
    // raised to 0 first and also gives 1.
    task.setCutType(uint16_t(std::max(0, paperCutPopup_->currentIndex()) + 1));
    task.setMaxPass(maxPassChk_->isChecked());
    task.setHighest(highestChk_->isChecked());
    task.setSavePaper(savePaperChk_->isChecked());
}

// Going back stores none of the page's choices. It clears the error flag and, for a new task,
// marks that the user is going back.
void PrintConfigViewController::backAction() {
    StatusDataManager& status = StatusDataManager::sharedDataManager();
    status.setErrOrder(false);
    if (status.isNewTask()) {
        status.setNewTaskBacking(true);
    }
}

void PrintConfigViewController::helpAction() {
    app::HelpOperator::GotoHelpPage(kHelpPage, {});
}

// ---- showing, restoring and resetting

void PrintConfigViewController::initializeChartPopupIfNeed() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // A new task has no stored chart to check.
    if (StatusDataManager::sharedDataManager().isNewTask()) {
        return;
    }
    // A stored task's chart gets the check a chosen chart gets: one that has
    // gone, or that was never printable, is refused here with its reason.
    if (checkChart(QString::fromStdString(task.ChartPath()))) {
        return;
    }
    clearChartSelection();
    ImageDataManager::sharedDataManager().setChartCount(0);
}

// Puts the values of a stored task into the controls. Media type, optimize mode and resolution are
// restored in that order, because each choice refills the lists that the next search runs on. A
// value that is not in its list leaves the popup where it is.
void PrintConfigViewController::setAllResourceFromHistory(const QVariantMap& d) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    if (d.contains("kT_ChartPath")) {
        const QString path = d.value("kT_ChartPath").toString();
        // Matched by full path here, unlike in openChart. A chart from outside the list is
        // appended to both the paths and the popup, so the item is again the entry + 1.
        int at = int(chartPathArray_.indexOf(path));
        if (at < 0) {
            chartPathArray_ << path;
            chartPopup_->addItem(fileName(path));
            at = int(chartPathArray_.size()) - 1;
        }
        showChartItem(at + 1);
        task.setChartPath(path.toStdString());
        // Only a chart that passes the check brings its patches, never the
        // previous chart's; showing the page refuses the others with their
        // reason.
        task.setRGBArray(readChart(path).patches);
    } else {
        clearChartSelection();
        task.setChartPath("");
    }
    if (d.contains("kT_RollWidth")) {
        const qint64 v = d.value("kT_RollWidth").toLongLong();
        const int at = indexOfValue(rollWidthArray_, "id", v);
        if (at >= 0) {
            rollWidthPopup_->setCurrentIndex(at);
        }
        // Set even when the popup has no such roll, so the stored width is used although the popup
        // shows another.
        ImageDataManager::sharedDataManager().setRollWidth(uint32_t(v));
    }
    if (d.contains("kT_PaperSaveMode")) {
        const bool v = d.value("kT_PaperSaveMode").toBool();
        savePaperChk_->setChecked(v);
        task.setSavePaper(v);
    }
    if (d.contains("kT_PaperTypeId")) {
        // The media type is found by "hrmpid", while the roll, mode and resolution are found by
        // "id".
        const int at =
            indexOfValue(mediaTypeArray_, "hrmpid", d.value("kT_PaperTypeId").toLongLong());
        if (at >= 0) {
            mediaTypePopup_->setCurrentIndex(at);
        }
        task.setMediaTypeStr(d.value("kT_PaperTypeStr").toString().toStdString());
        // Called by hand because setCurrentIndex does not emit activated. It refills the modes and
        // resolutions that the next two blocks search.
        selectMediaType();
    } else {
        task.setMediaTypeStr("");
    }
    if (d.contains("kT_PrintTypeId")) {
        const int at = indexOfValue(optimizeArray_, "id", d.value("kT_PrintTypeId").toLongLong());
        if (at >= 0) {
            optimizePopup_->setCurrentIndex(at);
        }
        task.setOptimizeStr(d.value("kT_PrintTypeStr").toString().toStdString());
        // Refills the resolutions for the restored mode before the stored quality is looked up.
        selectOptimizeMode();
    } else {
        task.setOptimizeStr("");
    }
    if (d.contains("kT_QualityId")) {
        const int at = indexOfValue(resolutionArray_, "id", d.value("kT_QualityId").toLongLong());
        if (at >= 0) {
            resolutionPopup_->setCurrentIndex(at);
            selectResolution();
        }
    }
    // These two ticks come after the resolution, because selectResolution can clear both boxes.
    if (d.contains("kT_ApplyVgm")) {
        maxPassChk_->setChecked(d.value("kT_ApplyVgm").toBool());
    }
    if (d.contains("kT_HighestQuality")) {
        highestChk_->setChecked(d.value("kT_HighestQuality").toBool());
    }
    if (d.contains("kT_PaperTray") && d.value("kT_PaperTray").toInt() == kRollTrayId) {
        stockPlacePopup_->setCurrentIndex(0);
    }
    if (d.contains("kT_PaperCut")) {
        // A stored value outside the cut items is ignored, as the other
        // pages ignore theirs.
        const qint64 v = d.value("kT_PaperCut").toLongLong();
        // The reverse of the index + 1 in nextAction: a stored 3 selects item 2.
        if (v >= 1 && v <= paperCutPopup_->count()) {
            paperCutPopup_->setCurrentIndex(int(v - 1));
        }
    }
    if (d.contains("kT_ApplyLabel")) {
        const bool v = d.value("kT_ApplyLabel").toBool();
        printLabelChk_->setChecked(v);
        task.setPrintLabel(v);
    }
    // Paper saving stays unlocked unless the stored task dries naturally
    // after the last chart; the measurement page sets it when it applies
    // its drying values.
    const bool natural = d.contains("kT_UseDryFan") && !d.value("kT_UseDryFan").toBool();
    const bool perChart = d.value("kT_DryPerChart").toBool();
    // With kT_UseDryFan false and kT_DryPerChart true the box is locked. A task without
    // kT_UseDryFan leaves it usable, whatever the other value is.
    savePaperChk_->setEnabled(!(natural && perChart));
}

void PrintConfigViewController::setInitializedResource() {
    clearChartSelection();
    ImageDataManager::sharedDataManager().setChartCount(0);
    for (QComboBox* p : {rollWidthPopup_, mediaTypePopup_, optimizePopup_, resolutionPopup_}) {
        // An index of -1 means no selection, which is all an empty popup can have.
        p->setCurrentIndex(p->count() > 0 ? 0 : -1);
    }
    // The popups were moved by code, so their handlers are called here, again from the top of the
    // chain down.
    selectMediaType();
    selectOptimizeMode();
    selectResolution();
    stockPlacePopup_->setCurrentIndex(0);
    paperCutPopup_->setCurrentIndex(paperCutPopup_->count() > 0 ? 0 : -1);
    // Setting the boxes emits no clicked, so the task keeps its old values until nextAction or,
    // for the label, takeChart stores them.
    savePaperChk_->setChecked(false);
    maxPassChk_->setChecked(false);
    highestChk_->setChecked(false);
    printLabelChk_->setChecked(true);
    // One rebuild at the end, once all the controls are back at their first values.
    changeTiffPreview(true);
}

} // namespace orv::wizard

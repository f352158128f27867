/*
 * Shows the settings of the coming measurement run as a column of read-only boxes and leads from
 * there into the run or into the favourites. The page view is built first because the three modal
 * panels (output file, confirmation, favourite) are its children. What is shown is read from the
 * shared task data, and what the user enters goes back there: the output path and format once both
 * run panels are accepted, the name and comment once the favourite panel is. The run itself is
 * started through a callback, and favourites go through the history store with retries while it is
 * busy.
 */
#include "wizmora_ui/wz_config_check.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_measured_file.h"
#include "ac_param_manager.h"
#include "ac_text_fields.h"
#include "run_data_managers.h"
#include "run_history_dict.h"
#include "run_output_folder.h"
#include "ts_favorite_registration.h"
#include "ts_history_accessor.h"
#include "ts_store_retry.h"
#include "wizmora_ui/wz_menu_tables.h"
#include "wz_page_helpers.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::wizard {

using wizmora::StatusDataManager;
using wizmora::TaskDataManager;

namespace {

// The store stayed busy: the favourite was not stored.
constexpr const char* kStoreBusyKey = "WID790";

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QString fileNameOf(const std::string& path) {
    return QFileInfo(text(path)).fileName();
}

// One summary box. The key files the box and its frame in boxes_ and boxDicts_, and each row's
// outlet name files its value label in values_, so the other methods find them by these exact
// strings.
struct BoxSpec {
    const char* key;                                       // frame key
    const char* name;                                      // outlet
    const char* title;                                     // text key
    std::vector<std::pair<const char*, const char*>> rows; // value outlet, label key
};

// Built on the first call and kept for the life of the program. The order of the entries is the
// order in which buildView stacks the boxes.
const std::vector<BoxSpec>& boxSpecs() {
    static const std::vector<BoxSpec> specs = {
        {"boxprint",
         "oPrintBox",
         "WID178",
         {{"oChartValue", "WID201"},
          {"oRollWidthValue", "WID202"},
          {"oMediaValue", "WID143"},
          {"oPrintModeValue", "WID203"},
          {"oPrintMethodValue", "WID204"},
          {"oCutValue", "WID205"},
          {"oLabelValue", "WID208"}}},
        {"boximage", "oImageBox", "WID181", {{"oUserImageValue", "WID211"}}},
        {"boxconvert", "oConvertBox", "WID184", {{"oConvertValue", "WID212"}}},
        {"boxmeasure",
         "oMeasureBox",
         "WID186",
         {{"oDryValue", "WID213"}, {"oLightValue", "WID214"}, {"oObserverValue", "WID215"}}},
        {"boxverify",
         "oVerifyBox",
         "WID189",
         {{"oCompDataValue", "WID216"},
          {"oFormulaValue", "WID217"},
          {"oMaxDeltaEValue", "WID218"},
          {"oAvgDeltaEValue", "WID219"}}},
    };
    return specs;
}

// The panel's Cancel and OK buttons in a row: Cancel answers 0, OK 1.
struct PanelButtons {
    // Has no parent yet; the caller adds it to the panel's layout, which then owns it.
    QHBoxLayout* row;
    QPushButton* cancel;
    QPushButton* ok;
};
PanelButtons panelButtons(QDialog* panel, const char* prefix, const char* okKey) {
    PanelButtons b{new QHBoxLayout, new QPushButton(app::localizedString("WID008"), panel),
                   new QPushButton(app::localizedString(okKey), panel)};
    // The prefix keeps the names apart between panels: "oOutput" gives "oOutputCancelBtn" and
    // "oOutputOKBtn".
    b.cancel->setObjectName(QString(prefix) + "CancelBtn");
    b.ok->setObjectName(QString(prefix) + "OKBtn");
    // Return answers OK, as a person who has just typed a file name expects;
    // without a default the first button, Cancel, would take it.
    b.cancel->setAutoDefault(false);
    b.ok->setDefault(true);
    b.row->addWidget(b.cancel);
    b.row->addWidget(b.ok);
    QObject::connect(b.cancel, &QPushButton::clicked, panel, &QDialog::reject);
    // OK closes the panel without looking at its fields, so any check of the input has to follow
    // exec().
    QObject::connect(b.ok, &QPushButton::clicked, panel, &QDialog::accept);
    return b;
}

} // namespace

ConfigCheckMainViewController::ConfigCheckMainViewController()
    : retry_(std::make_unique<taskstore::StoreRetryPolicy>()) {
    buildView();
    buildPanels();
}

ConfigCheckMainViewController::~ConfigCheckMainViewController() {
    // The boxes and the three panels are descendants of the view, so this deletes them too and the
    // pointers kept to them must not be used afterwards.
    delete view_;
}

// Copies the values into the policy held here. favoriteAction reads that policy at each store
// request, so a change applies from the next request on.
void ConfigCheckMainViewController::setStoreRetryPolicy(const taskstore::StoreRetryPolicy& p) {
    *retry_ = p;
}

void ConfigCheckMainViewController::buildView() {
    view_ = new QWidget;
    view_->setObjectName("oConfigCheckView");
    int y = 8;
    for (const BoxSpec& spec : boxSpecs()) {
        auto* box = new QGroupBox(app::localizedString(spec.title), view_);
        box->setObjectName(spec.name);
        auto* form = new QFormLayout(box);
        for (const auto& [name, key] : spec.rows) {
            auto* value = new QLabel(box);
            value->setObjectName(name);
            value->setTextInteractionFlags(Qt::NoTextInteraction);
            form->addRow(app::localizedString(key), value);
            values_[name] = value;
        }
        // The rows must all be in place before the size is taken, because the height of the box
        // comes from its size hint.
        box->adjustSize();
        const QRect frame(8, y, 440, box->sizeHint().height());
        box->setGeometry(frame);
        // The frame is remembered as first laid out, since setDefaultBox later works from these
        // rectangles and not from where a box happens to be.
        boxDicts_[spec.key] = frame;
        boxes_[spec.key] = box;
        // Leaves a gap of 4 between boxes: a first box 100 high at y 8 puts the second at 8 + 100
        // + 4 = 112.
        y += frame.height() + 4;
    }
    // The width is that of a box, 440, with a margin of 8 on either side.
    view_->setMinimumSize(456, 320);
}

void ConfigCheckMainViewController::buildPanels() {
    // Output file.
    outputPanel_ = new QDialog(view_);
    outputPanel_->setObjectName("oMeasureDataPanel");
    outputPanel_->setWindowTitle(app::localizedString("WID326"));
    auto* form = new QFormLayout;
    auto* fileRow = new QHBoxLayout;
    outputPathField_ = new QLineEdit(outputPanel_);
    outputPathField_->setObjectName("oOutputPathTxtField");
    outputRefBtn_ = new QPushButton(app::localizedString("WID079"), outputPanel_);
    outputRefBtn_->setObjectName("oOutputRefBtn");
    // nextAction gives this button the focus when it opens the panel. Not being an auto-default
    // button, it leaves the Return key to OK instead of taking it for itself.
    outputRefBtn_->setAutoDefault(false);
    fileRow->addWidget(outputPathField_);
    fileRow->addWidget(outputRefBtn_);
    form->addRow(app::localizedString("WID327"), fileRow);
    outputTypePopup_ = new QComboBox(outputPanel_);
    outputTypePopup_->setObjectName("oOutputTypePopupBtn");
    // The index in this menu is used directly as the file type, both for the extension and for the
    // format stored in the task, so the menu's order must agree with those numbers.
    makeMenu(outputTypePopup_, OUTPUT_TYPE_MENU);
    form->addRow(app::localizedString("WID328"), outputTypePopup_);
    const PanelButtons outButtons = panelButtons(outputPanel_, "oOutput", "WID004");
    auto* outLayout = new QVBoxLayout(outputPanel_);
    outLayout->addLayout(form);
    outLayout->addLayout(outButtons.row);
    setKeyViewLoop(
        {outputPathField_, outputRefBtn_, outputTypePopup_, outButtons.cancel, outButtons.ok});
    QObject::connect(outputRefBtn_, &QPushButton::clicked, this, [this] { saveRefOutputfile(); });
    // The activated signal comes only from the user's own choice, so the reset to the first type
    // in nextAction does not run changeOutputType.
    QObject::connect(outputTypePopup_, &QComboBox::activated, this, [this] { changeOutputType(); });

    // Confirmation.
    checkPanel_ = new QDialog(view_);
    checkPanel_->setObjectName("oCheckPanel");
    checkPanel_->setWindowTitle(app::localizedString("WID154"));
    auto* checkLayout = new QVBoxLayout(checkPanel_);
    checkLayout->addWidget(new QLabel(app::localizedString("WID311"), checkPanel_));
    auto* checkForm = new QFormLayout;
    for (const auto& [name, key] :
         std::initializer_list<std::pair<const char*, const char*>>{{"oCheckPrinterName", "WID312"},
                                                                    {"oCheckProduct", "WID033"},
                                                                    {"oCheckPort", "WID034"},
                                                                    {"oCheckLocation", "WID313"}}) {
        auto* value = new QLabel(checkPanel_);
        value->setObjectName(name);
        checkForm->addRow(app::localizedString(key), value);
        // nextAction fills these labels by the same names each time, just before the panel is
        // shown.
        checkValues_[name] = value;
    }
    checkLayout->addLayout(checkForm);
    const PanelButtons checkButtons = panelButtons(checkPanel_, "oCheck", "WID195");
    checkLayout->addLayout(checkButtons.row);

    // Favourite.
    favoritePanel_ = new QDialog(view_);
    favoritePanel_->setObjectName("oFavoritePanel");
    favoritePanel_->setWindowTitle(app::localizedString("WID309"));
    auto* favForm = new QFormLayout;
    favoriteName_ = new app::CustomTextField(favoritePanel_);
    favoriteName_->setObjectName("oFavoriteNameTxtField");
    favoriteComment_ = new app::CustomTextView(favoritePanel_);
    favoriteComment_->setObjectName("oFavoriteCommentTxtView");
    favForm->addRow(app::localizedString("WID223"), favoriteName_);
    favForm->addRow(app::localizedString("WID224"), favoriteComment_);
    const PanelButtons favButtons = panelButtons(favoritePanel_, "oFavorite", "WID004");
    auto* favLayout = new QVBoxLayout(favoritePanel_);
    favLayout->addLayout(favForm);
    favLayout->addLayout(favButtons.row);
    setKeyViewLoop({favoriteName_, favoriteComment_, favButtons.cancel, favButtons.ok});
}

void ConfigCheckMainViewController::setMainWindowBtns(const QList<QAbstractButton*>& buttons) {
    mainWindowBtns_ = buttons;
}

void ConfigCheckMainViewController::setNextBtnResponder() {
    // Index 3 is the highest one read below, so a shorter list leaves focus and key order as they
    // are.
    if (mainWindowBtns_.size() < 4) {
        return;
    }
    QWidget* next = mainWindowBtns_.at(0);
    next->setFocus();
    setKeyViewLoop({next, mainWindowBtns_.at(3), mainWindowBtns_.at(1)});
}

void ConfigCheckMainViewController::setDefaultBox() {
    // The print box is placed from an empty rectangle and the measure box from the print box's
    // result, so this has to be computed first. The other three boxes are handed the frames
    // recorded by buildView.
    const QRect print = SwitchViewMainController::nextBoxRect(boxDicts_["boxprint"], QRect());
    SwitchViewMainController::displayBox(boxes_["boxprint"], print, false);
    SwitchViewMainController::displayBox(boxes_["boximage"], boxDicts_["boximage"], true);
    SwitchViewMainController::displayBox(boxes_["boxconvert"], boxDicts_["boxconvert"], true);
    SwitchViewMainController::displayBox(
        boxes_["boxmeasure"], SwitchViewMainController::nextBoxRect(boxDicts_["boxmeasure"], print),
        false);
    SwitchViewMainController::displayBox(boxes_["boxverify"], boxDicts_["boxverify"], true);
}

void ConfigCheckMainViewController::showConfiguration() {
    const TaskDataManager& task = TaskDataManager::sharedDataManager();
    // The name must be one of the outlet names in boxSpecs, because the labels were filed under
    // those.
    auto set = [this](const char* name, const QString& value) { values_[name]->setText(value); };
    auto key = [](const char* k) { return app::localizedString(k); };
    if (!task.ChartPath().empty()) {
        set("oChartValue", fileNameOf(task.ChartPath()));
    }
    set("oRollWidthValue", text(task.RollWidthStr()));
    set("oMediaValue", text(task.MediaTypeStr()));
    set("oPrintModeValue", text(task.OptimizeStr()));
    set("oPrintMethodValue", text(task.ResolutionStr()));
    // Cut types count from 1 and the array from 0, so type 2 shows cut[1], "WID098". A type
    // outside 1 to 3 shows an empty value instead of reading past the array.
    const char* cut[] = {"WID206", "WID098", "WID207"};
    set("oCutValue",
        task.CutType() >= 1 && task.CutType() <= 3 ? key(cut[task.CutType() - 1]) : "");
    set("oLabelValue", key(task.PrintLabel() ? "WID209" : "WID210"));
    set("oUserImageValue", task.UserImagePath().empty() || !task.PrintImage()
                               ? QString("--")
                               : fileNameOf(task.UserImagePath()));
    set("oConvertValue", key(task.ApplyCms() ? "WID206" : "WID098"));
    set("oDryValue", key(task.EnvMode() == 0 ? "WID114" : "WID459"));
    // Counted from 1 like the cut type: light source 3 shows lights[2], "WID281", and 0 or 4 shows
    // nothing.
    const char* lights[] = {"WID279", "WID280", "WID281"};
    set("oLightValue", task.LightSource() >= 1 && task.LightSource() <= 3
                           ? key(lights[task.LightSource() - 1])
                           : "");
    set("oObserverValue", task.ObserverDegree() == 0   ? key("WID282")
                          : task.ObserverDegree() == 1 ? key("WID283")
                                                       : "");
    // Without a colour check the comparison values have no meaning for the run, so all four show
    // dashes and the rest of the method is skipped.
    if (!task.RunColorCheck()) {
        for (const char* n :
             {"oCompDataValue", "oFormulaValue", "oMaxDeltaEValue", "oAvgDeltaEValue"}) {
            set(n, "--");
        }
        return;
    }
    if (!task.CompCgatsPath().empty()) {
        set("oCompDataValue", fileNameOf(task.CompCgatsPath()));
    }
    // Unlike the cut type and light source, the formula counts from 0 and is used as the index
    // unchanged: 2 shows "WID305". The two limits after it are written with two decimals, so 3
    // reads "3.00".
    const char* formulas[] = {"WID303", "WID304", "WID305", "WID306"};
    set("oFormulaValue",
        task.CalcType() >= 0 && task.CalcType() <= 3 ? key(formulas[task.CalcType()]) : "");
    set("oMaxDeltaEValue", QString::asprintf("%.2f", task.CertificationMaxDeltaE()));
    set("oAvgDeltaEValue", QString::asprintf("%.2f", task.CertificationAvgDeltaE()));
}

// ---- the run start

void ConfigCheckMainViewController::saveRefOutputfile() {
    const int type = outputTypePopup_->currentIndex();
    const QString ext = app::measuredFileExtension(type);
    const QString current = outputPathField_->text();
    const QString documents = app::documentsFolder();
    QString name;
    QString folder;
    if (current.isEmpty()) {
        // The panel starts where panels start by themselves.
        name = app::measuredFileName(QDateTime::currentDateTime(), type);
    } else {
        const QFileInfo info(current);
        name = info.fileName();
        // A relative entry is taken from the documents folder, not the working folder: "out/a.txt"
        // opens the dialog in "out" under documents, while "/data/a.txt" opens it in "/data".
        folder = info.isAbsolute() ? info.path() : QDir(documents).filePath(info.path());
    }
    QFileDialog panel(outputPanel_);
    panel.setDefaultSuffix(ext);
    panel.setNameFilter(QString("*.%1").arg(ext));
    QString chosen;
    // A cancelled dialog leaves the path field as it was.
    if (app::runModalWithPath(panel, folder, name, &chosen) == QDialog::Accepted &&
        !chosen.isEmpty()) {
        outputPathField_->setText(chosen);
    }
}

void ConfigCheckMainViewController::changeOutputType() {
    outputPathField_->setText(
        app::withMeasuredFileExtension(outputPathField_->text(), outputTypePopup_->currentIndex()));
}

void ConfigCheckMainViewController::nextAction() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    checkPanel_->setWindowTitle(app::localizedString("WID154"));
    // Each start begins with the first file type and an empty path; nothing is carried over from
    // an earlier attempt.
    outputTypePopup_->setCurrentIndex(0);
    outputPathField_->clear();
    // Only a folder that cannot be written to brings the panel up again, with the typed path still
    // in the field to be corrected. Cancel and an empty or relative path leave the method, and the
    // user has to press Next again.
    for (;;) {
        outputRefBtn_->setFocus();
        const int answer = outputPanel_->exec();
        outputPanel_->hide();
        if (answer != QDialog::Accepted) {
            return;
        }
        const QString path = outputPathField_->text();
        // Nothing is tried in the working folder for an empty or relative path.
        if (path.isEmpty() || QFileInfo(path).isRelative()) {
            alertWithKey("WID612", app::kDialogCritical);
            return;
        }
        // Tested before the confirmation, so that an unwritable folder is found while the path can
        // still be changed and not after a long run.
        if (wizmora::canWriteInFolderOf(path)) {
            break;
        }
        alertWithKey("WID612", app::kDialogWarning);
    }
    checkValues_["oCheckPrinterName"]->setText(text(task.PrinterNameForUI()));
    checkValues_["oCheckProduct"]->setText(text(task.PrinterModel()));
    checkValues_["oCheckPort"]->setText(text(task.PrinterPort()));
    checkValues_["oCheckLocation"]->setText(text(task.Location()));
    const int confirmed = checkPanel_->exec();
    checkPanel_->hide();
    if (confirmed != QDialog::Accepted) {
        outputPathField_->clear();
        return;
    }
    // The task data receives the path and format only here, after both panels were accepted;
    // backing out of either leaves the stored values untouched. They must be set before
    // executeMeasure, which passes no arguments to the run.
    task.setSavedCgatsPath(outputPathField_->text().toStdString());
    task.setSavedCgatsFormat(outputTypePopup_->currentIndex());
    executeMeasure();
}

void ConfigCheckMainViewController::executeMeasure() {
    // Without a callback nothing starts, though the path and format are already in the task data.
    if (startProgress_) {
        startProgress_();
    }
}

void ConfigCheckMainViewController::backAction() {
    StatusDataManager::sharedDataManager().setErrOrder(false);
}

void ConfigCheckMainViewController::helpAction() {
    app::HelpOperator::GotoHelpPage(kHelpPage, {});
}

// ---- favourites

void ConfigCheckMainViewController::favoriteAction() {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    // This is the path for a newly added favourite; when an existing one is replaced, the Replaced
    // case below overwrites it with the path the registration returned.
    task.setLogPath(QDir(text(task.CurrentWorkDirectory())).filePath("tasks.xml").toStdString());
    // Stays empty unless the task came from a favourite, so restoring then clears the name.
    QString restoreName;
    if (StatusDataManager::sharedDataManager().isFavorite()) {
        favoriteName_->setText(text(task.TaskName()));
        if (!task.Comment().empty()) {
            oldComment_ = text(task.Comment());
            favoriteComment_->setTextUnchanged(*oldComment_);
        }
        restoreName = text(task.TaskName());
    }
    // Puts back the earlier name, and the comment if oldComment_ holds one. It is needed because
    // the typed values are written to the shared task data before it is known whether the
    // favourite gets stored.
    auto restore = [&] {
        task.setTaskName(restoreName.toStdString());
        if (oldComment_) {
            task.setComment(oldComment_->toStdString());
        }
    };
    favoriteName_->setFocus();
    const int answer = favoritePanel_->exec();
    favoritePanel_->hide();
    if (answer != QDialog::Accepted) {
        restore();
        return;
    }
    // Must come before registerFavorite, whose dictionary is made from the shared task data and
    // not from the panel's fields.
    task.setTaskName(favoriteName_->text().toStdString());
    task.setComment(favoriteComment_->toPlainText().toStdString());
    // With no history store the typed name and comment stay in the task data and nothing is
    // registered.
    if (!history_) {
        return;
    }
    using taskstore::FavoriteOutcome;
    using taskstore::HistoryManager;
    using taskstore::StoreOutcome;
    const std::string model = task.PrinterModel();
    // The registration gets its surroundings as three callbacks: how to reach the store, whether
    // to replace an entry, and whether the model's list is full. They capture locals of this
    // method by reference, so they must not be kept beyond it.
    taskstore::FavoriteRegistration how;
    how.store = [this](const std::function<int(HistoryManager&)>& request) {
        return taskstore::storeWithRetry(*history_, request, *retry_);
    };
    // Only the first button of the question agrees to the replacement; any other answer counts as
    // a refusal.
    how.replace = [&] {
        return alertWithKey("WID310", app::kDialogQuestion, favoriteName_->text()) == kFirstButton;
    };
    // The measurement tasks among the model's favourites count towards the
    // limit of the settings.
    qsizetype count = 0;
    const int limit = app::ExternalParamManager().taskFavoriteMaxPerModel();
    how.isFull = [&](const taskstore::StoreStep& store) -> std::optional<bool> {
        QList<taskstore::TaskDict> tasks;
        if (store([&](HistoryManager& f) { return f.Tasks(model, 1, false, &tasks); }) ==
            StoreOutcome::Busy) {
            // A busy store gives no answer at all, which keeps "could not look" apart from "there
            // is room".
            return std::nullopt;
        }
        // Kept outside the callback because the AtLimit alert below quotes this number.
        count = tasks.size();
        // Reaching the limit already counts as full, since one more is about to be added: with a
        // limit of 10, nine stored favourites leave room and ten do not.
        return count >= limit;
    };
    const taskstore::FavoriteResult result =
        taskstore::registerFavorite(wizmora::DataDictFromTaskData(), how);
    switch (result.outcome) {
    case FavoriteOutcome::Replaced:
        task.setLogPath(result.replacedPath);
        break;
    case FavoriteOutcome::Declined:
        restore();
        break;
    case FavoriteOutcome::AtLimit:
        alertWithKey("WID467", app::kDialogWarning, QString::number(count));
        task.setTaskName(restoreName.toStdString());
        task.setComment(oldComment_.value_or(QString()).toStdString());
        break;
    case FavoriteOutcome::Busy:
        alertWithKey(kStoreBusyKey, app::kDialogWarning);
        restore();
        break;
    case FavoriteOutcome::Added:
    case FavoriteOutcome::Failed:
        break;
    }
}

} // namespace orv::wizard

/*
 * Exports measurement history in two ways: the result file of one task, as stored or as delimited
 * text, and a list of tasks as CSV. For the first, the dialog collects a path and a type, and
 * after OK exportMeasuredData reads the bytes through the history store, checks that they parse
 * and writes the output. For the second, saveCsvData asks for a path, settles the rows, builds the
 * text and writes it. Output goes to a temporary file that replaces the target at the end, so a
 * failed write leaves an existing file as it was. The outcome of an attempted export is shown in
 * an alert.
 */
#include "consolva_ui/cv_history_export.h"

#include "ac_cgats_data_manager.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_measured_file.h"
#include "ac_popup_menus.h"
#include "ac_string_utils.h"
#include "ac_text_fields.h"
#include "consolva_ui/cv_menu_tables.h"
#include "ts_history_accessor.h"
#include "tsm_task_values.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>
#include <optional>

#include <unistd.h>

namespace orv::consolva {
namespace {

using app::localizedString;

constexpr int kOutputPathCharacters = 40;

// The 27 column keys of the header, in column order.
constexpr const char* kCsvHeaderKeys[] = {
    "WID338", "WID474", "WID475", "WID476", "WID477", "WID478", "WID229", "WID136", "WID479",
    "WID480", "WID481", "WID482", "WID231", "WID458", "WID494", "WID495", "WID496", "WID497",
    "WID461", "WID499", "WID500", "WID501", "WID502", "WID503", "WID339", "WID344", "WID345",
};

// A task's fields as the export reads them: each column first asks whether
// its key is there at all; the words are the export's (tsm_task_values.h).
struct TaskValues {
    // A reference, so this view must not outlive the task it reads.
    const HistoryTask& task;
    bool has(const char* key) const { return task.contains(QLatin1String(key)); }
    QString stored(const char* key) const {
        return has(key) ? task.value(QLatin1String(key)).toString() : QString();
    }
    // An absent key gives an empty field. Without the test, a missing number would convert to 0
    // and be exported as if 0 had been stored.
    QString words(const char* key, const QVariant& value) const {
        return has(key) ? tasksummary::taskValueText(QLatin1String(key), value,
                                                     tasksummary::ValueUse::CsvExport)
                        : QString();
    }
    // A value as stored (a Boolean, an unsigned number).
    QString word(const char* key) const { return words(key, task.value(QLatin1String(key))); }
    // A 16-bit number, read as the 16 bits the store keeps.
    QString word16(const char* key) const {
        // The cast keeps the low 16 bits as a signed number: 65535 becomes -1 and 32767 stays
        // 32767.
        return words(key, int(static_cast<int16_t>(task.value(QLatin1String(key)).toInt())));
    }
};

// QSaveFile writes to a temporary file and puts it in place on commit, so the target changes only
// when all the bytes were written.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Catches an error result of -1 as well as a short write.
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

// The bytes of the task's result file, read only where the store hands it
// out: the path comes from store files other programs write.
std::optional<QByteArray> readResultFile(const HistoryTask& task,
                                         const taskstore::HistoryAccessor* store) {
    // Without a store the descriptor is -1, which ends like a refused open: no bytes.
    const int fd = store ? store->openResultFile(task) : -1;
    if (fd < 0) {
        return std::nullopt;
    }
    QFile in;
    // Once opened, the QFile owns the descriptor and closes it. If the open fails, ownership stays
    // here and it has to be closed by hand.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    // readAll cannot signal a failure in its return value, so the error state tells a broken read
    // from an empty file. An empty file is passed on and left to the parser to judge.
    if (in.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

// The colour data library reads files by path, so it reads a private copy
// of the bytes: what it checks is what a copy exports.
bool readCgats(CGATSDataManager& data, const QByteArray& bytes) {
    QTemporaryFile copy;
    // The flush matters: the library opens the file by name and would miss bytes still in the
    // buffer. The copy is deleted when this function returns.
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        return false;
    }
    return data.readFile(copy.fileName()) == 0;
}

// Types 1 and 2: the colour data library writes a scratch file beside the
// target, which then replaces the target in one step.
bool writeDelimitedText(CGATSDataManager& data, const QString& target, int type) {
    const QFileInfo info(target);
    // The scratch file is placed in the target's own folder because rename works only within one
    // file system.
    QTemporaryFile scratch(info.absolutePath() + QStringLiteral("/.export-XXXXXX"));
    if (!scratch.open()) {
        return false;
    }
    const QString scratchPath = scratch.fileName();
    // Closed but not deleted, so the library can fill the file by its path. On the failure returns
    // below, the destructor removes it.
    scratch.close();
    if (app::writeMeasuredFile(data, scratchPath, type) != LMXCDL_OK) {
        return false;
    }
    // Replaces an existing target in one step, so readers find either the old file or the complete
    // new one.
    if (std::rename(QFile::encodeName(scratchPath).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        return false;
    }
    scratch.setAutoRemove(false); // renamed away
    return true;
}

} // namespace

// Returns the key of the alert it showed: WID620 for an unreadable result, WID621 for one that
// does not parse, WID612 for an empty path, WID622 for a failed write and WID623 for success. The
// checks run in that order, so an empty path is reported only after the result has been read and
// parsed.
QString exportMeasuredData(const HistoryTask& task, const taskstore::HistoryAccessor* store,
                           const QString& outputPath, int type) {
    const std::optional<QByteArray> result = readResultFile(task, store);
    if (!result) {
        app::alertWithKey(QStringLiteral("WID620"), app::kDialogWarning);
        return QStringLiteral("WID620");
    }
    std::unique_ptr<CGATSDataManager> data = CGATSDataManager::create();
    // Parsing is required for type 0 too, although that type writes the raw bytes: a result the
    // library rejects is not exported in any format.
    if (!data || !readCgats(*data, *result)) {
        app::alertWithKey(QStringLiteral("WID621"), app::kDialogCritical);
        return QStringLiteral("WID621");
    }
    if (outputPath.isEmpty()) {
        app::alertWithKey(QStringLiteral("WID612"), app::kDialogWarning);
        return QStringLiteral("WID612");
    }
    // Type 0: the result file byte for byte, replacing a file the user chose
    // to overwrite in the save panel.
    const bool written = type == app::kMeasuredCgats ? writeWhole(outputPath, *result)
                                                     : writeDelimitedText(*data, outputPath, type);
    if (!written) {
        app::alertWithKey(QStringLiteral("WID622"), app::kDialogCritical);
        return QStringLiteral("WID622");
    }
    app::alertWithKey(QStringLiteral("WID623"), app::kDialogWarning);
    return QStringLiteral("WID623");
}

// Quotes a field only if it holds a comma, a quote or a line break. For example, 5" roll becomes
// "5"" roll", while plain text comes back unchanged.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added; the other way round would double
    // the outer pair too.
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The titles are localized, so the header changes with the language while the column order stays
// the same.
QString csvHeader() {
    QStringList fields;
    for (const char* key : kCsvHeaderKeys) {
        fields << csvField(localizedString(QLatin1String(key)));
    }
    return fields.join(QLatin1Char(','));
}

// Must append 27 fields in the order of kCsvHeaderKeys. A missing value is appended as an empty
// field, not skipped, or the later columns would move under the wrong titles.
QString csvRow(const HistoryTask& task) {
    const TaskValues v{task};
    QStringList f;
    f << v.word16("kT_ExecMode");
    f << v.stored("kT_FriendlyName") << v.stored("kT_ModelName") << v.stored("kT_SerialNumber");
    f << v.stored("kT_ChartPath") << v.stored("kT_RollWidthStr");
    f << v.word("kT_PaperSaveMode");
    f << v.stored("kT_PaperTypeStr") << v.stored("kT_PrintTypeStr") << v.stored("kT_QualityStr");
    f << v.word("kT_PaperTray");
    f << v.word16("kT_PaperCut");
    f << v.word("kT_ApplyLabel");
    f << v.word("kT_EnvMode");
    f << v.word("kT_PatchLong");
    f << v.word("kT_UseDryFan");
    // The task decides which key holds its drying time, and the value is exported as stored.
    f << task.value(tasksummary::dryingTimeKey(task, tasksummary::ValueUse::CsvExport)).toString();
    f << v.word16("kT_FanDuty");
    f << v.word("kT_ApplyFanMaxTime");
    f << v.word16("kT_DryPos");
    f << v.word16("kT_Light");
    f << v.word16("kT_Degree");
    f << v.word("kT_Uvcut");
    f << tasksummary::resultKindsText(task);
    f << v.word16("kT_TestResult");
    const QVariant start = task.value(QStringLiteral("kT_TaskStartDate"));
    const QVariant end = task.value(QStringLiteral("kT_TaskEndDate"));
    f << (start.isValid() ? app::ResultDateString(start.toDateTime()) : QString());
    // A duration needs both dates. A task with a start but no end shows its start date and an
    // empty duration.
    f << ((start.isValid() && end.isValid())
              ? app::IntervalDateString(start.toDateTime(), end.toDateTime())
              : QString());
    // Quoting is done once here, after all fields are gathered, so the lines above append raw
    // text.
    for (QString& field : f) {
        field = csvField(field);
    }
    return f.join(QLatin1Char(','));
}

// Gives the row numbers to export in ascending order. With all set, the selection is ignored.
// Otherwise duplicates and rows outside the history are dropped: a selection of 4, 1, 4, 9 with 5
// rows gives 1, 4.
QList<int> csvExportRows(const QList<int>& selectedRows, int rowCount, bool all) {
    QList<int> rows;
    if (all) {
        for (int i = 0; i < rowCount; ++i) {
            rows << i;
        }
        return rows;
    }
    for (int row : selectedRows) {
        if (row >= 0 && row < rowCount && !rows.contains(row)) {
            rows << row;
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rows must be valid indexes into history, as csvExportRows returns them, because at() does not
// accept others. Each line ends in a line feed, the last included, and with no rows the text is
// the header alone.
QString csvText(const QList<HistoryTask>& history, const QList<int>& rows) {
    QString text = csvHeader() + QLatin1Char('\n');
    for (int row : rows) {
        text += csvRow(history.at(row)) + QLatin1Char('\n');
    }
    return text;
}

// Returns false both for a cancelled panel, without an alert, and for a failed write, after one.
// True means the file is in place.
bool saveCsvData(const QList<HistoryTask>& history, const QList<int>& selectedRows, bool all) {
    QFileDialog panel;
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter(QStringLiteral("*.csv"));
    // A name typed without an extension gets this one: "tasks" becomes "tasks.csv".
    panel.setDefaultSuffix(QStringLiteral("csv"));
    QString chosen;
    if (app::runModalWithPath(panel, QString(), QString(), &chosen) != QDialog::Accepted ||
        chosen.isEmpty()) {
        return false;
    }
    const QList<int> rows = csvExportRows(selectedRows, static_cast<int>(history.size()), all);
    if (!writeWhole(chosen, csvText(history, rows).toUtf8())) {
        app::alertWithKey(QStringLiteral("WID629"), app::kDialogCritical);
        return false;
    }
    app::alertWithKey(QStringLiteral("WID630"), app::kDialogInformational);
    return true;
}

// The widgets are children of the dialog and are deleted with it. now_ is the clock from which
// saveRefOutputfile builds a proposed file name.
MeasureDataPanel::MeasureDataPanel(QWidget* parent)
    : QDialog(parent), outputField_(new QLineEdit(this)),
      browseBtn_(new QPushButton(localizedString(QStringLiteral("WID079")), this)),
      typePopup_(new QComboBox(this)),
      okBtn_(new QPushButton(localizedString(QStringLiteral("WID004")), this)),
      cancelBtn_(new QPushButton(localizedString(QStringLiteral("WID008")), this)),
      now_([] { return QDateTime::currentDateTime(); }) {
    setObjectName(QStringLiteral("oMeasureDataPanel"));
    setWindowTitle(localizedString(QStringLiteral("WID326")));
    outputField_->setObjectName(QStringLiteral("oOutputFileTxtField"));
    // Room for a proposed name in the documents folder; a longer path widens
    // the panel rather than being cut.
    app::keepTextWhole(outputField_, kOutputPathCharacters);
    browseBtn_->setObjectName(QStringLiteral("oOutputRefBtn"));
    typePopup_->setObjectName(QStringLiteral("oOutputTypePopupBtn"));
    okBtn_->setObjectName(QStringLiteral("oOutputOKBtn"));
    cancelBtn_->setObjectName(QStringLiteral("oOutputCancelBtn"));
    // Fills the popup with the output types; their ids are what selectedMenuId later reads back as
    // the export type.
    makeMenu(typePopup_, OUTPUT_TYPE_MENU);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(localizedString(QStringLiteral("WID327")), this), 0, 0);
    grid->addWidget(outputField_, 0, 1);
    grid->addWidget(browseBtn_, 0, 2);
    grid->addWidget(new QLabel(localizedString(QStringLiteral("WID328")), this), 1, 0);
    grid->addWidget(typePopup_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(okBtn_);
    grid->addLayout(buttons, 2, 0, 1, 3);
    okBtn_->setDefault(true);
    // Keyboard order: field, browse, type, cancel, OK and round again.
    setTabOrder(outputField_, browseBtn_);
    setTabOrder(browseBtn_, typePopup_);
    setTabOrder(typePopup_, cancelBtn_);
    setTabOrder(cancelBtn_, okBtn_);

    connect(browseBtn_, &QPushButton::clicked, this, &MeasureDataPanel::saveRefOutputfile);
    // activated fires for a choice made by the user, not for setCurrentIndex, so the reset in
    // showMeasureData does not touch the path field.
    connect(typePopup_, &QComboBox::activated, this, &MeasureDataPanel::changeOutputType);
    connect(okBtn_, &QPushButton::clicked, this, &MeasureDataPanel::pushOKOutputMeasure);
    connect(cancelBtn_, &QPushButton::clicked, this, &MeasureDataPanel::pushCancelOutputMeasure);
}

// Runs the dialog and then the export. Returns an empty string on cancel, otherwise the alert key
// from exportMeasuredData.
QString MeasureDataPanel::showMeasureData(const HistoryTask& task,
                                          const taskstore::HistoryAccessor* store) {
    // The panel can be shown more than once, so the path and type of the last run are cleared
    // first.
    outputField_->clear();
    typePopup_->setCurrentIndex(0);
    outputField_->setFocus();
    if (exec() != QDialog::Accepted) {
        return {};
    }
    // The fields outlive the modal run and are read after it. The path is not checked in the
    // dialog, so pressing OK with an empty field ends in the WID612 alert.
    return exportMeasuredData(task, store, outputField_->text(), app::selectedMenuId(typePopup_));
}

// Lets the user pick the target and puts it in the field; nothing is written yet, and cancelling
// keeps the field as it was.
void MeasureDataPanel::saveRefOutputfile() {
    const int type = app::selectedMenuId(typePopup_);
    const QString text = outputField_->text();
    QFileDialog panel(this);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter(QStringLiteral("*.") + app::measuredFileExtension(type));
    panel.setDefaultSuffix(app::measuredFileExtension(type));
    // A field already holding a path starts the panel in that path's folder;
    // an empty one where panels start by themselves.
    const QString folder = text.isEmpty() ? QString() : QFileInfo(text).absolutePath();
    // An empty field gets a name made from the current time and the type. With "/data/a.txt" in
    // the field, the panel opens in "/data" with "a.txt" proposed.
    const QString name =
        text.isEmpty() ? app::measuredFileName(now_(), type) : QFileInfo(text).fileName();
    QString chosen;
    if (app::runModalWithPath(panel, folder, name, &chosen) == QDialog::Accepted) {
        outputField_->setText(chosen);
    }
}

// Keeps the extension in the path field in line with the type just chosen.
void MeasureDataPanel::changeOutputType() {
    outputField_->setText(
        app::withMeasuredFileExtension(outputField_->text(), app::selectedMenuId(typePopup_)));
}

// The export follows once the modal run has ended; the close box and Escape
// cancel like the cancel button.
void MeasureDataPanel::pushOKOutputMeasure() {
    accept();
}

void MeasureDataPanel::pushCancelOutputMeasure() {
    reject();
}

} // namespace orv::consolva

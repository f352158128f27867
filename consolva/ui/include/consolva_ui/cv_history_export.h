// The measurement view's two exports of a printer's measurement history:
// the measured data of one history task (a copy of its result file, or
// comma- or tab-separated text) and a CSV file of history rows.
//
// The CSV follows RFC 4180: a field holding a comma, a quote or a line break
// is quoted, and a key the task lacks gives an empty field, so every row has
// the header's 27 columns. Files are written whole or not at all.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orv::taskstore {
class HistoryAccessor;
}

namespace orv::consolva {

using HistoryTask = QVariantMap;

// Writes the measured data of `task` to `outputPath` as `type` says, with
// the alerts of each outcome; the text key of the alert shown ("WID623" on
// success). The result file is read only from the task's own folder in
// `store` (see HistoryAccessor::openResultFile); a task naming any other
// place, or none, is "WID620" like a missing file, and nothing is written.
QString exportMeasuredData(const HistoryTask& task, const taskstore::HistoryAccessor* store,
                           const QString& outputPath, int type);

// One CSV field, quoted when it holds a comma, a quote or a line break.
QString csvField(const QString& text);
// The header line (without the line break).
QString csvHeader();
// One history row (without the line break): always 27 fields.
QString csvRow(const HistoryTask& task);
// The rows of the export: every row for `all`, else the selected rows in
// display order (out-of-range indexes dropped).
QList<int> csvExportRows(const QList<int>& selectedRows, int rowCount, bool all);
// The whole file: header, then the rows, each line ending in "\n".
QString csvText(const QList<HistoryTask>& history, const QList<int>& rows);
// Asks for a ".csv" file and writes the rows there (alerts "WID630" or
// "WID629"); false when cancelled or not written.
bool saveCsvData(const QList<HistoryTask>& history, const QList<int>& selectedRows, bool all);

// The measured-data panel (`oMeasureDataPanel`): output file, browse, type.
class MeasureDataPanel : public QDialog {
    Q_OBJECT
public:
    explicit MeasureDataPanel(QWidget* parent = nullptr);

    // Runs the panel modally for `task` of `store`; on OK the export is done
    // (and its alert shown). Returns the alert key of the export, empty when
    // cancelled.
    QString showMeasureData(const HistoryTask& task, const taskstore::HistoryAccessor* store);

    // The clock of the proposed file name (tests fix it).
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // Actions of the panel's controls.
    void saveRefOutputfile();
    void changeOutputType();
    void pushOKOutputMeasure();
    void pushCancelOutputMeasure();

private:
    QLineEdit* outputField_;
    QPushButton* browseBtn_;
    QComboBox* typePopup_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
    std::function<QDateTime()> now_;
};

} // namespace orv::consolva

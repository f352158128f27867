// The printer selection panel: a table of printers with check boxes, in
// three modes (0 add found printers, 1 delete managed ones, 2 choose the
// print queues kept beside an import). It checks the choice against the
// maximum, asks what must be asked and hands the chosen rows to the
// registry.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QVariantMap>

class QLabel;
class QPushButton;
class QTableView;

namespace orv::consolva {

class QVCAPrinterManager;

enum SelectMode { kSelectAdd = 0, kSelectDelete = 1, kSelectImport = 2 };

// What the stopped modal run of the panel answers (the launch case).
inline constexpr int kSelectPanelStopped = -30001;

// What the console is told when the user asks to search again.
class PrinterSelectDelegate {
public:
    virtual ~PrinterSelectDelegate() = default;
    virtual void addManagementPrinter(bool /*reset*/) {}
};

// The rows as the table shows them: a check column and four texts.
class PrinterSelectModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kAction, kPrinterName, kConnectionType, kSerialNumber, kComment, kColumns };
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const QList<QVariantMap>& rows);
    const QList<QVariantMap>& rows() const { return rows_; }
    // Sets every changeable row's check box.
    void setAllChecked(bool checked);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A check of a fixed row is refused with "WID740".
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void checksChanged();

private:
    QList<QVariantMap> rows_;
};

class PrinterSelectViewController : public QDialog {
    Q_OBJECT
public:
    PrinterSelectViewController(QVCAPrinterManager& registry, QWidget* parent = nullptr);

    void setdelegate(PrinterSelectDelegate* delegate) { delegate_ = delegate; }
    // Labels, buttons and rows for `mode`.
    void updateView(const QList<QVariantMap>& rows, int mode);
    // Shows the panel: a sheet of a visible `mainWindow` (answers 0 at
    // once), else a modal window whose run answers kSelectPanelStopped.
    int showPanel(QWidget* mainWindow);

    int executeType() const { return executeType_; }
    bool isSearchRetry() const { return isSearchRetry_; }
    PrinterSelectModel* model() const { return model_; }
    // The count the choice would leave managed.
    int managementPrinterCount() const;

    void executeAction();
    void cancelAction();
    void searchRetry();

protected:
    void reject() override; // the close box

private:
    void updateExecuteState();
    void closePanel();
    bool retryHidden() const;

    QVCAPrinterManager& registry_;
    PrinterSelectDelegate* delegate_ = nullptr;
    PrinterSelectModel* model_;
    int executeType_ = kSelectAdd;
    int managedCount_ = 0;
    bool isSearchRetry_ = false;
    bool modal_ = false;

    QLabel* infoLabel_;
    QLabel* listLabel_;
    QLabel* managedLabel_;
    QLabel* maxLabel_;
    QTableView* table_;
    QPushButton* selectAllBtn_;
    QPushButton* unSelectAllBtn_;
    QPushButton* retryBtn_;
    QPushButton* cancelBtn_;
    QPushButton* executeBtn_;
};

} // namespace orv::consolva

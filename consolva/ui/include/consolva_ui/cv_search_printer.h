// The two sheets of a printer search: the range sheet (what to search and,
// for one network printer, its address) and the option sheet (follow the
// system's print queues). A confirmed range sheet runs the search under the
// connecting panel and hands the found printers to the registry, which
// offers them in the selection panel.
#pragma once

#include <QDialog>
#include <QObject>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace orv::app {
class CustomTextField;
}

namespace orv::consolva {

class DVKThreadProcs;
class QVCAPrinterManager;
class RegistryDelegate;

// The registry's search range for a range item's tag; -1 for none.
int32_t searchRangeForItem(int tag);

// Runs the search the registry was asked for (nothing when its range is
// -1) under the connecting panel, then hands the result to the registry.
void searchPrinters(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                    RegistryDelegate* delegate);

class SearchPrinterViewController : public QObject {
    Q_OBJECT
public:
    // `procs` runs the search; without it a confirmed sheet only stores
    // the request.
    SearchPrinterViewController(QVCAPrinterManager& registry, DVKThreadProcs* procs,
                                QObject* parent = nullptr);
    ~SearchPrinterViewController() override;

    void setdelegate(RegistryDelegate* delegate) { delegate_ = delegate; }

    // Opens the range sheet on `window`; `reset` selects the first item and
    // empties the address field.
    void showRangeSelectionPanel(QWidget* window, bool reset);
    // Opens the option sheet on `window` with the registry's synchronise
    // flag.
    void showOptionPanel(QWidget* window);

    QDialog* rangePanel() const { return rangePanel_; }
    QDialog* optionPanel() const { return optionPanel_; }
    // Synchronisation was switched on by the last confirmed option sheet.
    bool reloadAllPrinters() const { return reloadAllPrinters_; }

private:
    void buildRangePanel();
    void buildOptionPanel();
    void selectSearchRange(int index);
    void executePrinterSearch();
    void cancelPrinterSearch();
    void setIsSynchronize();
    void closeRangePanel();
    void closeOptionPanel();

    QVCAPrinterManager& registry_;
    DVKThreadProcs* procs_;
    RegistryDelegate* delegate_ = nullptr;
    bool reloadAllPrinters_ = false;
    int selectRangeIndex_ = 0;

    QDialog* rangePanel_ = nullptr;
    QComboBox* rangePopup_ = nullptr;
    app::CustomTextField* addressField_ = nullptr;
    QPushButton* searchBtn_ = nullptr;
    QDialog* optionPanel_ = nullptr;
    QCheckBox* synchronizeBtn_ = nullptr;
};

} // namespace orv::consolva

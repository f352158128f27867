/*
 * Runs two sheets, one that picks where to look for printers and one that switches synchronizing
 * on or off. Each sheet is built on its first showing and reused afterwards. The range sheet
 * writes its choice into the registry, and closing it starts the search from those stored values,
 * so the registry has to be filled before the sheet closes. A range of -1 stands for no search,
 * which is how Cancel and the close box pass through the same closing path. Menus are disabled
 * while a sheet is up and enabled again when it closes.
 */
#include "consolva_ui/cv_search_printer.h"

#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_ipv4_text.h"
#include "consolva_ui/cv_menu_tables.h"

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_text_fields.h"
#include "registry/rg_dvk_thread_procs.h"
#include "registry/rg_printer_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::consolva {
namespace {

constexpr char kBroadcast[] = "255.255.255.255";

// Tags of the range items.
enum RangeTag {
    // These values arrive as the item data of the range menu, so they have to match the ids in
    // SEARCH_RANGE_MENU. They are not the registry's range codes; searchRangeForItem translates
    // them.
    kAllPrinters = 0,
    kOneAddress = 1,
    kBroadcastItem = 2,
    kUSB = 5,
    kBonjour = 6,
    kQueues = 7
};

QString text(const char* key) {
    return app::localizedString(QString::fromLatin1(key));
}

void alert(const char* key, int32_t type) {
    app::ErrorMessageDialog::displayErrorMessage(text(key), type);
}

QPushButton* button(QWidget* parent, const char* name, const char* key) {
    auto* b = new QPushButton(text(key), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would then
    // take the Return key from the button marked with setDefault.
    b->setAutoDefault(false);
    return b;
}

QPushButton* helpButton(QWidget* parent, const char* name, const char* page) {
    auto* b = new QPushButton(QStringLiteral("?"), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    // Only the pointer is captured, so page has to outlive the button. The callers pass string
    // literals, which do.
    QObject::connect(b, &QPushButton::clicked, b, [page] {
        app::HelpOperator::GotoHelpPage(QString::fromLatin1(page), QString());
    });
    return b;
}

// A sheet's close box: the controller decides what closing means.
class Sheet final : public QDialog {
public:
    Sheet(QWidget* parent, std::function<void()> onClose)
        : QDialog(parent), onClose_(std::move(onClose)) {}
    // The base class is not called, so Escape or the close box hides nothing by itself and emits
    // no rejected signal. The callback has to hide the sheet.
    void reject() override { onClose_(); }

private:
    std::function<void()> onClose_;
};

} // namespace

// One address and broadcast share range 2 and differ only in the address stored beside it. The
// numbers do not run parallel: tag 6 gives 4 and tag 7 gives 1. An unknown tag gives -1, which
// searchPrinters takes as no search.
int32_t searchRangeForItem(int tag) {
    switch (tag) {
    case kAllPrinters:
        return 0;
    case kOneAddress:
    case kBroadcastItem:
        return 2;
    case kUSB:
        return 5;
    case kBonjour:
        return 4;
    case kQueues:
        return 1;
    default:
        return -1;
    }
}

void searchPrinters(QVCAPrinterManager& registry, DVKThreadProcs& procs,
                    RegistryDelegate* delegate) {
    // The delegate is set even when the range is -1 and no search follows.
    registry.setDelegate(delegate);
    if (registry.searchRange() == -1) {
        return;
    }
    procs.displayProgressView(kPanelSearch);
    // A cancelled search offers nothing to choose from.
    if (const auto found = procs.lastSearchResult()) {
        registry.showSearchResult(*found);
    }
}

SearchPrinterViewController::SearchPrinterViewController(QVCAPrinterManager& registry,
                                                         DVKThreadProcs* procs, QObject* parent)
    : QObject(parent), registry_(registry), procs_(procs) {}

// The panels are created without a parent and this controller never becomes one, so it deletes
// them itself. A panel that was never shown is null, and deleting null does nothing.
SearchPrinterViewController::~SearchPrinterViewController() {
    delete rangePanel_;
    delete optionPanel_;
}

void SearchPrinterViewController::buildRangePanel() {
    auto* panel = new Sheet(nullptr, [this] {
        // The close box: no search.
        registry_.setSearchRange(-1);
        closeRangePanel();
    });
    rangePanel_ = panel;
    panel->setObjectName(QStringLiteral("oRangeSelectionPanel"));
    panel->setWindowTitle(text("WID705"));
    auto* description = new QLabel(text("WID706"), panel);
    description->setWordWrap(true);
    auto* rangeLabel = new QLabel(text("WID707"), panel);
    rangePopup_ = new QComboBox(panel);
    rangePopup_->setObjectName(QStringLiteral("oSearchRangePopUpBtn"));
    makeMenu(rangePopup_, SEARCH_RANGE_MENU);
    auto* addressLabel = new QLabel(text("WID708"), panel);
    addressField_ = new app::CustomTextField(panel);
    addressField_->setObjectName(QStringLiteral("oSearchAddressField"));
    addressField_->setLimitedCharSize(127, 127);
    searchBtn_ = button(panel, "oSearchBtn", "WID709");
    searchBtn_->setDefault(true);
    auto* cancel = button(panel, "oSearchCancelBtn", "WID008");
    auto* help = helpButton(panel, "oSearchHelpBtn", "about/abt000098044.html");

    auto* grid = new QGridLayout;
    grid->addWidget(rangeLabel, 0, 0);
    grid->addWidget(rangePopup_, 0, 1);
    grid->addWidget(addressLabel, 1, 0);
    grid->addWidget(addressField_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(searchBtn_);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(description);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The chain starts at the Search button because showRangeSelectionPanel puts the focus there.
    QWidget::setTabOrder(searchBtn_, rangePopup_);
    QWidget::setTabOrder(rangePopup_, addressField_);
    QWidget::setTabOrder(addressField_, help);
    QWidget::setTabOrder(help, cancel);

    // The activated signal comes only from a user's choice. The setCurrentIndex call in
    // showRangeSelectionPanel does not raise it, which is why that method resets the address field
    // itself.
    connect(rangePopup_, &QComboBox::activated, this,
            &SearchPrinterViewController::selectSearchRange);
    connect(searchBtn_, &QPushButton::clicked, this,
            &SearchPrinterViewController::executePrinterSearch);
    connect(cancel, &QPushButton::clicked, this, &SearchPrinterViewController::cancelPrinterSearch);
}

void SearchPrinterViewController::buildOptionPanel() {
    auto* panel = new Sheet(nullptr, [this] {
        // Has to be cleared before closing, because closeOptionPanel reads it and a true left by
        // an earlier OK would start another reload.
        reloadAllPrinters_ = false;
        closeOptionPanel();
    });
    optionPanel_ = panel;
    panel->setObjectName(QStringLiteral("oSearchOptionPanel"));
    panel->setWindowTitle(text("WID764"));
    synchronizeBtn_ = new QCheckBox(text("WID765"), panel);
    synchronizeBtn_->setObjectName(QStringLiteral("oSynchronizeBtn"));
    auto* ok = button(panel, "oSyncOKBtn", "WID004");
    ok->setDefault(true);
    auto* cancel = button(panel, "oSyncCancelBtn", "WID008");
    auto* help = helpButton(panel, "oSyncHelpBtn", "about/abt000098047.html");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(synchronizeBtn_);
    layout->addLayout(buttons);
    QWidget::setTabOrder(ok, synchronizeBtn_);
    QWidget::setTabOrder(synchronizeBtn_, help);
    QWidget::setTabOrder(help, cancel);

    connect(ok, &QPushButton::clicked, this, &SearchPrinterViewController::setIsSynchronize);
    connect(cancel, &QPushButton::clicked, this, [this] {
        reloadAllPrinters_ = false;
        closeOptionPanel();
    });
}

void SearchPrinterViewController::showRangeSelectionPanel(QWidget* window, bool reset) {
    if (!rangePanel_) {
        buildRangePanel();
    }
    if (reset) {
        rangePopup_->setCurrentIndex(0);
        addressField_->clear();
        addressField_->setEnabled(false);
    }
    // Remembered so that selectSearchRange can tell a new choice from picking the same item again.
    selectRangeIndex_ = rangePopup_->currentIndex();
    // The flags are passed along because setParent without them would drop the window type and
    // embed the dialog in the window as a plain child.
    rangePanel_->setParent(window, rangePanel_->windowFlags() | Qt::Sheet);
    rangePanel_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    StatusManager::sharedManager().setAllMenusSataus(false);
    rangePanel_->open();
    searchBtn_->setFocus();
}

void SearchPrinterViewController::selectSearchRange(int index) {
    const int tag = rangePopup_->itemData(index).toInt();
    addressField_->setEnabled(tag == kOneAddress);
    if (tag == kBroadcastItem) {
        addressField_->setText(QString::fromLatin1(kBroadcast));
    } else if (index != selectRangeIndex_) {
        addressField_->clear();
    }
    selectRangeIndex_ = index;
}

// Checks the input first and writes to the registry only when everything holds, so a bad address
// or an unavailable USB search leaves the stored range and address alone and the sheet open. For
// Bonjour, tag 6 stores range 4 and no address, and the previously stored address stays.
void SearchPrinterViewController::executePrinterSearch() {
    const int tag = app::selectedMenuId(rangePopup_);
    std::optional<QString> address;
    if (tag == kOneAddress) {
        address = dottedIPv4(addressField_->text());
        if (!address) {
            alert("WID719", app::kDialogInformational);
            return; // the sheet stays for another try
        }
    } else if (tag == kAllPrinters || tag == kBroadcastItem) {
        address = QString::fromLatin1(kBroadcast);
    }
    if (tag == kUSB && !registry_.canUSBSearch()) {
        alert("WID721", app::kDialogWarning);
        return;
    }
    registry_.setSearchRange(searchRangeForItem(tag));
    if (address) {
        registry_.setSearchAddress(address);
    }
    closeRangePanel();
}

void SearchPrinterViewController::cancelPrinterSearch() {
    registry_.setSearchRange(-1);
    closeRangePanel();
}

void SearchPrinterViewController::closeRangePanel() {
    rangePanel_->hide();
    // The sheet is hidden without done, so the result is set by hand. It is Accepted after Cancel
    // too; whether to search is told by the registry's range, not by this result.
    rangePanel_->setResult(QDialog::Accepted);
    StatusManager::sharedManager().setAllMenusSataus(true);
    // Without thread procedures the choice just stays in the registry and no search starts here.
    if (procs_) {
        searchPrinters(registry_, *procs_, delegate_);
    }
}

void SearchPrinterViewController::showOptionPanel(QWidget* window) {
    if (!optionPanel_) {
        buildOptionPanel();
    }
    // Read from the registry at each showing, so a tick that was cancelled last time does not
    // reappear.
    synchronizeBtn_->setChecked(registry_.synchronize());
    optionPanel_->setParent(window, optionPanel_->windowFlags() | Qt::Sheet);
    optionPanel_->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    StatusManager::sharedManager().setAllMenusSataus(false);
    optionPanel_->open();
}

void SearchPrinterViewController::setIsSynchronize() {
    const bool now = synchronizeBtn_->isChecked();
    // Worked out before the new value is stored, or the old one would be lost. Only off to on asks
    // for a reload; on to on and on to off do not.
    reloadAllPrinters_ = !registry_.synchronize() && now;
    registry_.setSynchronize(now);
    closeOptionPanel();
}

void SearchPrinterViewController::closeOptionPanel() {
    optionPanel_->hide();
    StatusManager::sharedManager().setAllMenusSataus(true);
    if (reloadAllPrinters_ && delegate_) {
        delegate_->startPrinterInfomationUpdate();
    }
}

} // namespace orv::consolva

/*
 * Builds the console's menu bar and keeps its titles, check marks and enabled states in line with
 * the host object, which supplies the mode, the selection and the permissions. Actions carry an
 * integer tag as their data, and lookup, titling, validation and dispatch go by that tag. The
 * constructor creates the fixed menus and their connections, then menuInitialize titles them and
 * fills the tools menu for the current mode. When a menu is about to show, marks are read back
 * first and enabled states are worked out next. A triggered item ends in a host call or, for three
 * tools toggles, in a stored setting.
 */
#include "consolva_ui/cv_console_menus.h"
#include "consolva_ui/cv_view_support.h"
#include "consolva_ui/cv_view_switcher.h"

#include "ac_localized.h"
#include "ac_param_manager.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <span>

namespace orv::consolva {
namespace {

using app::hasLocalizedString;
using app::localizedString;

// Tag 5 gives the key "WIDM5M". The tools tables carry their own keys because theirs do not follow
// this pattern: tag 201 is titled by "WIDM202M".
QString tagKey(int tag) {
    return QStringLiteral("WIDM%1M").arg(tag);
}

// Gives 0 for a null action and for one without data, so separators and untagged actions read as 0
// and no real item may use that tag.
int tagOf(const QAction* a) {
    return a ? a->data().toInt() : 0;
}

// One row of a tools table: tag 0 is a separator.
struct ToolRow {
    int tag;
    // Null in separator rows, where it is not read.
    const char* key;
};

// Rows appear in this order. Tags 203 to 205 must stay consecutive, because the filter index is
// worked out as tag - 203.
constexpr ToolRow kManagementTools[] = {
    {201, "WIDM202M"}, {0, nullptr},    {202, "WIDM203M"}, {0, nullptr},      {203, "WID676"},
    {204, "WID677"},   {205, "WID678"}, {0, nullptr},      {206, "WIDM205M"}, {207, "WIDM206M"},
};

constexpr ToolRow kMeasurementTools[] = {
    {301, "WIDM301M"}, {302, "WIDM201M"}, {0, nullptr},      {312, "WIDM204M"}, {0, nullptr},
    {304, "WIDM303M"}, {305, "WIDM304M"}, {0, nullptr},      {306, "WIDM305M"}, {0, nullptr},
    {307, "WIDM306M"}, {308, "WIDM307M"}, {309, "WIDM308M"},
};

// Position of row 309 in kMeasurementTools, separators included: nine items and three separators
// come before it. Adding or removing a row above it means changing this number, or the submenu
// lands on another item.
constexpr int kHistorySubmenuIndex = 12;

} // namespace

// The registry and the host are kept by reference and must outlive this object, which the bar owns
// as its parent. The host is already asked for its mode, selection and states in here, through
// menuInitialize, so it must be able to answer before construction ends.
ConsoleMenus::ConsoleMenus(QMenuBar* bar, QVCAPrinterManager& registry, ConsoleMenuHost& host)
    : QObject(bar), bar_(bar), registry_(registry), host_(host) {
    QMenu* appMenu = addTopMenu(kAppMenu);
    appMenu->setTitle(hasLocalizedString(QStringLiteral("SHORTAPPNAME"))
                          ? localizedString(QStringLiteral("SHORTAPPNAME"))
                          : QCoreApplication::applicationName());
    addItem(appMenu, kAbout);
    addItem(appMenu, kPreferences);
    appMenu->addSeparator();
    addItem(appMenu, kQuit);

    QMenu* modeMenu = addTopMenu(kModeMenu);
    // The two mode items must stay neighbours in this order: menuInitialize clears the mark of the
    // other one by its position, one after or one before.
    addItem(modeMenu, kManagementMode)->setCheckable(true);
    addItem(modeMenu, kMeasurementMode)->setCheckable(true);

    QMenu* printerMenu = addTopMenu(kPrinterMenu);
    addItem(printerMenu, kUpdatePrinterList);
    addItem(printerMenu, kHiddenItem);
    printerMenu->addSeparator();
    addItem(printerMenu, kPrinterDetail);
    addItem(printerMenu, kPrintMonitor);
    printerMenu->addSeparator();
    addItem(printerMenu, kPrinterList);

    // Left empty here; setToolMenu fills it, since its rows depend on the mode.
    toolsMenu_ = addTopMenu(kToolsMenu);
    QMenu* helpMenu = addTopMenu(kHelpMenu);
    addItem(helpMenu, kHelp);

    // action() searches the bar by tag and gives null for a missing one, so these connections have
    // to come after the items are added.
    connect(action(kAbout), &QAction::triggered, this, [this] { host_.showAboutView(); });
    connect(action(kPreferences), &QAction::triggered, this, [this] { host_.showPrefView(); });
    connect(action(kQuit), &QAction::triggered, this, [this] { host_.quitAppFromMenu(); });
    connect(action(kManagementMode), &QAction::triggered, this, [this] { host_.selectMode(0); });
    connect(action(kMeasurementMode), &QAction::triggered, this, [this] { host_.selectMode(1); });
    connect(action(kUpdatePrinterList), &QAction::triggered, this,
            [this] { host_.startPrinterInfomationUpdate(); });
    connect(action(kPrinterDetail), &QAction::triggered, this,
            [this] { host_.printerDetailInformations(); });
    connect(action(kPrintMonitor), &QAction::triggered, this, [this] { host_.launchPM(); });
    connect(action(kHelp), &QAction::triggered, this, [this] { host_.showMainHelp(); });
    menuInitialize();
}

// The tag sits on the menu's own action, which is what bar_->actions() returns, so top menus are
// found and titled by tag just as items are.
QMenu* ConsoleMenus::addTopMenu(int tag) {
    auto* menu = new QMenu(bar_);
    menu->menuAction()->setData(tag);
    bar_->addMenu(menu);
    connectMenu(menu);
    return menu;
}

// With an empty key the text stays blank until menuInitialize titles the item from its tag.
QAction* ConsoleMenus::addItem(QMenu* menu, int tag, const QString& key) {
    QAction* a = menu->addAction(key.isEmpty() ? QString() : localizedString(key));
    a->setData(tag);
    return a;
}

void ConsoleMenus::connectMenu(QMenu* menu) {
    // Qt has no validation call: the marks and enabled states are set each
    // time a menu is about to show.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // Opening one menu refreshes the whole bar, not just the menu being shown.
        menuOpen();
        validateMenus();
    });
}

// A key without a localized string leaves the present text alone. A "%@" in the string stands for
// the short application name: "Quit %@" with the short name "Abc" becomes "Quit Abc".
void ConsoleMenus::titleItem(QAction* item, const QString& key) {
    if (!hasLocalizedString(key)) {
        return;
    }
    QString title = localizedString(key);
    if (title.contains(QLatin1String("%@")) && hasLocalizedString(QStringLiteral("SHORTAPPNAME"))) {
        title.replace(QLatin1String("%@"), localizedString(QStringLiteral("SHORTAPPNAME")));
    }
    item->setText(title);
}

// Searches depth first and returns the first match, testing an item before its submenu. Pointers
// to tools items must not be kept, because setToolMenu deletes and recreates those actions.
QAction* ConsoleMenus::action(int tag) const {
    const std::function<QAction*(const QList<QAction*>&)> find =
        [&](const QList<QAction*>& actions) -> QAction* {
        for (QAction* a : actions) {
            if (tagOf(a) == tag && !a->isSeparator()) {
                return a;
            }
            if (a->menu()) {
                if (QAction* inner = find(a->menu()->actions())) {
                    return inner;
                }
            }
        }
        return nullptr;
    };
    return find(bar_->actions());
}

// Can run again after a mode change: the printer list submenu is reused and emptied, and the tools
// rows are rebuilt, so nothing is added twice.
void ConsoleMenus::menuInitialize() {
    const int mode = host_.mode();
    for (QAction* top : bar_->actions()) {
        const int topTag = tagOf(top);
        QMenu* menu = top->menu();
        if (topTag == 0 || !menu) {
            continue;
        }
        // The application menu got its title in the constructor from the short name, not from its
        // tag.
        if (topTag != kAppMenu) {
            titleItem(top, tagKey(topTag));
            menu->setTitle(top->text());
        }
        if (topTag == kToolsMenu) {
            setToolMenu(menu, mode);
            continue;
        }
        const QList<QAction*> items = menu->actions();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QAction* item = items[i];
            const int tag = tagOf(item);
            if (tag == 0) {
                continue;
            }
            // The mode items are in no exclusive group, so the other mark has to be cleared by
            // hand.
            if (tag == kManagementMode && mode == 0) {
                item->setChecked(true);
                if (i + 1 < items.size()) {
                    items[i + 1]->setChecked(false);
                }
            } else if (tag == kMeasurementMode && mode == 1) {
                item->setChecked(true);
                if (i > 0) {
                    items[i - 1]->setChecked(false);
                }
            }
            if (tag == kHiddenItem) {
                titleItem(item, tagKey(tag));
                item->setVisible(false);
                continue;
            }
            // This item's title does not come from its tag, and its submenu has to be filled as
            // well.
            if (tag == kPrinterList) {
                titleItem(item, QStringLiteral("WID700"));
                setPrinterListMenu(item);
                continue;
            }
            titleItem(item, tagKey(tag));
        }
    }
    // Recreated actions start out enabled, so their states are set now rather than at the next
    // opening.
    validateMenus();
}

// The submenu is created and connected once. Later calls clear it, which deletes the old actions
// along with their connections, so one click does not reach the host twice.
void ConsoleMenus::setPrinterListMenu(QAction* item) {
    QMenu* sub = item->menu();
    if (!sub) {
        sub = new QMenu(bar_);
        item->setMenu(sub);
        connectMenu(sub);
    }
    sub->clear();
    const struct {
        int tag;
        const char* key;
        void (ConsoleMenuHost::*call)();
    } rows[] = {
        {601, "WID701", &ConsoleMenuHost::addManagementPrinter},
        {602, "WID702", &ConsoleMenuHost::deleteManagementPrinter},
        {0, nullptr, nullptr},
        {603, "WID703", &ConsoleMenuHost::writeExternalPrinterList},
        {604, "WID704", &ConsoleMenuHost::readExternalPrinterList},
        {0, nullptr, nullptr},
        {605, "WID775", &ConsoleMenuHost::showPrinterManagementOption},
    };
    for (const auto& r : rows) {
        if (r.tag == 0) {
            sub->addSeparator();
            continue;
        }
        QAction* a = addItem(sub, r.tag, QLatin1String(r.key));
        // Copied because the lambda outlives rows, which is local to this call; capturing r by
        // reference would leave it dangling.
        const auto call = r.call;
        connect(a, &QAction::triggered, this, [this, call] { (host_.*call)(); });
    }
}

// Replaces the tools rows with those of the given mode: 0 takes the management table, any other
// value the measurement table.
void ConsoleMenus::setToolMenu(QMenu* menu, int mode) {
    const app::ExternalParamManager settings;
    menu->clear();
    auto* filters = new QActionGroup(menu);
    // The tables differ in length, 10 and 13 rows, so spans give them one type for the loop.
    const std::span<const ToolRow> rows = mode == 0 ? std::span<const ToolRow>(kManagementTools)
                                                    : std::span<const ToolRow>(kMeasurementTools);
    for (const ToolRow& r : rows) {
        if (r.tag == 0) {
            menu->addSeparator();
            continue;
        }
        QAction* a = addItem(menu, r.tag, QLatin1String(r.key));
        // The three paper filters share an exclusive group and have their own handler, which turns
        // the tag into a list index.
        if (r.tag >= 203 && r.tag <= 205) {
            a->setCheckable(true);
            filters->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { setCalibFilterMenuAction(a); });
        } else if (r.tag != 309) {
            // Row 309 is left without a handler because it opens a submenu instead of acting.
            connect(a, &QAction::triggered, this, [this, a] { setToolMenuAction(a); });
        }
        // setToolMenuAction stores the mark of these rows as a setting, so they must be checkable
        // for a click to flip it.
        if (r.tag == 202 || r.tag == 304 || r.tag == 305) {
            a->setCheckable(true);
        }
    }
    if (mode == 1) {
        const QList<QAction*> items = menu->actions();
        // Guards the index below: position 12 needs at least 13 actions.
        if (items.size() > kHistorySubmenuIndex) {
            auto* sub = new QMenu(menu);
            connectMenu(sub);
            for (const ToolRow& r : {ToolRow{310, "WIDM309M"}, ToolRow{311, "WIDM310M"}}) {
                QAction* a = addItem(sub, r.tag, QLatin1String(r.key));
                connect(a, &QAction::triggered, this, [this, a] { setToolMenuAction(a); });
            }
            items[kHistorySubmenuIndex]->setMenu(sub);
        }
    }
    // The new actions start unchecked and take their marks from the settings and the host here.
    menuOpen();
}

// Reads marks from their sources, never the other way round. setChecked emits toggled but not
// triggered, and the handlers listen to triggered, so refreshing a mark neither writes a setting
// nor changes the filter.
void ConsoleMenus::menuOpen() {
    if (!toolsMenu_) {
        return;
    }
    const app::ExternalParamManager settings;
    const int filter = host_.selectedIndexForPaperList();
    for (QAction* a : toolsMenu_->actions()) {
        switch (tagOf(a)) {
        case 304:
            a->setChecked(settings.isDisplayWizardTopView());
            break;
        case 202:
            a->setChecked(settings.isAutoCloseForTlqCalibration());
            break;
        case 305:
            a->setChecked(settings.isAutoCloseForTlqCheck());
            break;
        case 203:
        case 204:
        case 205:
            // Filter index 1 marks tag 204, as 204 - 203 = 1.
            a->setChecked(filter == tagOf(a) - 203);
            break;
        default:
            break;
        }
    }
}

// Stores the three toggles here and hands other tags to the host, including 310 and 311 from the
// export submenu.
void ConsoleMenus::setToolMenuAction(QAction* item) {
    const int tag = tagOf(item);
    const app::ExternalParamManager settings;
    switch (tag) {
    case 202:
    case 304:
    case 305: {
        // A checkable action has flipped its mark when triggered; the stored
        // value follows the mark.
        const bool value = item->isChecked();
        if (tag == 202) {
            settings.setAutoCloseForTlqCalibration(value);
        } else if (tag == 304) {
            settings.setDisplayWizardTopView(value);
        } else {
            settings.setAutoCloseForTlqCheck(value);
        }
        return;
    }
    default:
        host_.toolMenuAction(tag);
    }
}

// Turns tags 203, 204 and 205 into list index 0, 1 and 2. The range check keeps other tags from
// giving the host an index outside that range.
void ConsoleMenus::setCalibFilterMenuAction(QAction* item) {
    const int tag = tagOf(item);
    if (tag < 203 || tag > 205) {
        return;
    }
    for (QAction* a : toolsMenu_->actions()) {
        const int t = tagOf(a);
        if (t >= 203 && t <= 205) {
            a->setChecked(t == tag);
        }
    }
    host_.selectPaperListIndex(tag - 203);
}

// Rules out two list states; any other state counts as usable.
bool ConsoleMenus::printerUsable(const QString& id) const {
    const int32_t state = registry_.PrinterListState(id);
    return state != kListStateOtherDevice && state != kListStateNotIPv6Address;
}

bool ConsoleMenus::checkUnitAvailable() const {
    const QString id = host_.selectedPrinterId();
    if (id.isEmpty()) {
        return false;
    }
    const QVariantMap basic = registry_.PrinterBasicInformation(id);
    // Empty information means the registry has nothing on this printer, and a missing unit key
    // reads as false, so both count as no unit.
    return !basic.isEmpty() && basic.value(QLatin1String(kPM_PbUnitKey)).toBool();
}

// Validation runs at each menu opening, so the loaded answer is kept with its printer id. Going
// from printer A to B and back loads A again, because one entry is held.
bool ConsoleMenus::printerHasMeasurementHistory() {
    const QString id = host_.selectedPrinterId();
    if (historyCache_ && historyCache_->first != id) {
        historyCache_.reset(); // another selection
    }
    // Asked before the cached answer is used, so a printer without task lists gives false even if
    // a true is still held.
    if (!printerHasTaskLists(registry_, id)) {
        return false;
    }
    if (!historyCache_) {
        historyCache_ = std::pair{id, host_.loadPrinterHasHistory(id)};
    }
    return historyCache_->second;
}

// Decides whether the item with this tag can act now. The host's overall status comes first: while
// it is false, every tag is off, whatever its own condition says.
bool ConsoleMenus::validateMenuItem(int tag) {
    const bool r = host_.allMenusStatus();
    if (!r) {
        return false;
    }
    const QString id = host_.selectedPrinterId();
    const bool selected = !id.isEmpty();
    // The registry is asked about the state only when a printer is selected.
    const bool usable = selected && printerUsable(id);
    switch (tag) {
    case kMeasurementMode:
        // Stored history is enough to enter this mode without a unit. The unit is tested first, so
        // history is loaded only when there is none.
        return checkUnitAvailable() || printerHasMeasurementHistory();
    case kUpdatePrinterList:
    case 601:
    case 602:
    case 603:
    case 604:
    case 605:
        return host_.printerMenuStatus();
    case 116:
        return !(host_.mode() == 0 && host_.selectChanged());
    case kPrintMonitor:
        return usable && printMonitorInstalled();
    case kPrinterDetail:
    case 207:
        return usable;
    case 201:
        return usable && !host_.runnerBusy(id);
    case 206:
        return host_.calibrationDetailBtnState();
    case 301:
    case 303:
        return checkUnitAvailable() && usable;
    case 302:
        return checkUnitAvailable() && usable && !host_.runnerBusy(id);
    case 306:
        // Needs just a selection, so it stays on for printers whose state makes them unusable.
        return selected;
    case 307:
        // Exactly one row, unlike 310, which takes one or more: with three rows selected this is
        // off and 310 is on.
        return host_.selectedHistoryRowCount() == 1;
    case 308:
        return host_.measureDataBtnState();
    case 309:
        // The CSV export holds only its two items: with neither able to act
        // (no history, no rows selected) it is off as well.
        return validateMenuItem(310) || validateMenuItem(311);
    case 310:
        return host_.selectedHistoryRowCount() >= 1;
    case 311:
        return host_.historyAllCount() > 0;
    case 312:
        return checkUnitAvailable();
    default:
        // A new tag without a case is enabled whenever the host's overall status allows it.
        return true;
    }
}

// Sets enabled states over the whole tree, submenus of disabled holders included, so their items
// are already right when the holder is enabled again.
void ConsoleMenus::validateMenus() {
    const std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            const int tag = tagOf(a);
            if (a->isSeparator()) {
                continue;
            }
            // Top-level menus and submenu holders stay open for browsing.
            if (tag != 0 && !a->menu()) {
                a->setEnabled(validateMenuItem(tag));
            } else if (tag == 309) {
                a->setEnabled(validateMenuItem(309));
            } else if (tag == kPrinterList) {
                // This holder follows the overall status alone; its items have their own
                // conditions.
                a->setEnabled(host_.allMenusStatus());
            }
            if (a->menu()) {
                walk(a->menu()->actions());
            }
        }
    };
    walk(bar_->actions());
}

} // namespace orv::consolva

/*
 * Builds a tree from nested maps of printers, groups and spacers, serves it to a view as a
 * one-column item model, and decides which rows may be selected. setItems turns the maps into
 * linked nodes, and each valid index carries a pointer to its node, so the lookups of parent,
 * children and cell data read straight from the tree. The tree is replaced as a whole inside a
 * model reset, since indexes made before it point to nodes that are gone. The selection model asks
 * a callback before it selects, except while the program selects through selectBypassing.
 */
#include "consolva_ui/cv_printer_outline.h"

#include "consolva_ui/cv_cells.h"
#include "consolva_ui/cv_management_view.h"
#include "consolva_ui/cv_outline_view.h"

#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QIcon>

namespace orv::consolva {

namespace {

// The icons that mark a printer whose loaded medium needs attention.
bool isWarningIcon(const QString& name) {
    return name == QLatin1String("SPWarning.png") || name == QLatin1String("PaperCalibration.png");
}

} // namespace

// A node owns its children and points back to its parent without owning it. Its row must stay
// equal to its position in the parent's children, because parent() builds indexes from it.
struct PrinterOutlineModel::Node {
    QVariantMap item;
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// Declared ahead because makeNode and addChildren call each other, one level of the tree per
// round.
void addChildren(PrinterOutlineModel::Node* parent, const QVariantList& items);

std::unique_ptr<PrinterOutlineModel::Node> makeNode(const QVariantMap& item,
                                                    PrinterOutlineModel::Node* parent, int row) {
    auto n = std::make_unique<PrinterOutlineModel::Node>();
    n->item = item;
    n->parent = parent;
    n->row = row;
    // An item without "children" gives an empty list here, which ends the recursion.
    addChildren(n.get(), item.value(QStringLiteral("children")).toList());
    return n;
}

void addChildren(PrinterOutlineModel::Node* parent, const QVariantList& items) {
    for (const QVariant& v : items) {
        // The size is read before the push, so it is the new node's own position: the third child
        // gets row 2.
        parent->children.push_back(makeNode(v.toMap(), parent, int(parent->children.size())));
    }
}

} // namespace

PrinterOutlineModel::PrinterOutlineModel(QVCAPrinterManager& registry, QObject* parent)
    : QAbstractItemModel(parent), registry_(registry), root_(std::make_unique<Node>()) {}

PrinterOutlineModel::~PrinterOutlineModel() = default;

void PrinterOutlineModel::setItems(const QList<QVariantMap>& items) {
    beginResetModel();
    // The old tree is freed here, so this has to stay between beginResetModel and endResetModel,
    // which make views drop their old indexes.
    root_ = std::make_unique<Node>();
    for (const QVariantMap& item : items) {
        root_->children.push_back(makeNode(item, root_.get(), int(root_->children.size())));
    }
    endResetModel();
}

bool PrinterOutlineModel::isSpacer(const QVariantMap& item) {
    return item.value(QStringLiteral("space")).toString() == QLatin1String("space");
}

// The key alone makes a group, so a group whose list of children is empty still counts as one.
bool PrinterOutlineModel::isGroup(const QVariantMap& item) {
    return item.contains(QStringLiteral("children"));
}

// An invalid index stands for the invisible root, which lets index() and rowCount() treat
// top-level rows like any other children.
PrinterOutlineModel::Node* PrinterOutlineModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QVariantMap PrinterOutlineModel::item(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->item : QVariantMap();
}

QModelIndex PrinterOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || size_t(row) >= p->children.size()) {
        return {};
    }
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex PrinterOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    const Node* p = nodeOf(child)->parent;
    // Top-level rows must report an invalid parent, since the root has no index of its own.
    if (!p || p == root_.get()) {
        return {};
    }
    return createIndex(p->row, 0, const_cast<Node*>(p));
}

int PrinterOutlineModel::rowCount(const QModelIndex& parent) const {
    return int(nodeOf(parent)->children.size());
}

int PrinterOutlineModel::columnCount(const QModelIndex&) const {
    return 1; // "group"
}

QVariant PrinterOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const QVariantMap& item = nodeOf(index)->item;
    const QString id = item.value(QLatin1String(kPM_PrinterIdentifierKey)).toString();
    // Only rows with a printer identifier count as printers; the others take their title from
    // "parent".
    const bool printer = !id.isEmpty();
    switch (role) {
    case kOutlineItemRole:
        return item;
    case Qt::DisplayRole:
        if (isSpacer(item)) {
            return QString();
        }
        return printer ? registry_.displayPrinterName(id)
                       : item.value(QStringLiteral("parent")).toString();
    case Qt::DecorationRole:
        if (printer) {
            const QString name = item.value(QStringLiteral("iconname")).toString();
            return QIcon(QStringLiteral(":/consolva/") + name);
        }
        return {};
    case kCellBlankRole:
        // Blank applies to spacers and to printers not marked "isstandalone"; a group title is
        // never blank.
        return isSpacer(item) || (printer && !item.value(QStringLiteral("isstandalone")).toBool());
    case kCellGreyRole:
        return printer && item.value(QLatin1String(kPM_PrinterListStateKey)).toInt() != 0;
    case Qt::ToolTipRole: {
        const QString medium = item.value(QStringLiteral("tooltip")).toString();
        if (!printer || !isWarningIcon(item.value(QStringLiteral("iconname")).toString())) {
            return medium;
        }
        // The warning badge says what it warns of: the loaded medium's
        // calibration guidance, as the management view words it.
        const QString why = calibrationGuidanceText(
            item, item.value(QLatin1String(kPM_PrinterListStateKey)).toInt());
        return medium.isEmpty() ? why : medium + QLatin1Char('\n') + why;
    }
    default:
        return {};
    }
}

Qt::ItemFlags PrinterOutlineModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The callback must be callable, because refused() calls it without a check.
GatedSelectionModel::GatedSelectionModel(QAbstractItemModel* model, Allow allow, QObject* parent)
    : QItemSelectionModel(model, parent), allow_(std::move(allow)) {}

bool GatedSelectionModel::refused(const QModelIndex& index,
                                  QItemSelectionModel::SelectionFlags command) {
    // ClearAndSelect contains the Select bit and is therefore checked, while a plain Clear passes.
    if (bypass_ || !(command & QItemSelectionModel::Select)) {
        return false; // clearing and deselecting need no permission
    }
    return !allow_(index);
}

void GatedSelectionModel::select(const QModelIndex& index,
                                 QItemSelectionModel::SelectionFlags command) {
    if (refused(index, command)) {
        return;
    }
    QItemSelectionModel::select(index, command);
}

void GatedSelectionModel::select(const QItemSelection& selection,
                                 QItemSelectionModel::SelectionFlags command) {
    if ((command & QItemSelectionModel::Select) && !bypass_) {
        const QModelIndexList indexes = selection.indexes();
        // Only the first index is put to the callback and decides for the whole selection. An
        // empty selection sent with Select is dropped too, so the current selection stays instead
        // of being cleared.
        if (indexes.isEmpty() || refused(indexes.front(), command)) {
            return;
        }
    }
    QItemSelectionModel::select(selection, command);
}

void GatedSelectionModel::selectBypassing(const QModelIndex& index) {
    // setCurrentIndex calls back into the virtual select(), which would ask the callback, so the
    // flag has to be up for the whole call.
    bypass_ = true;
    setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    bypass_ = false;
}

} // namespace orv::consolva

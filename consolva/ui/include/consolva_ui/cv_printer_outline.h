// The printer outline's data: the registry's outline items (stand-alone
// printers, link groups with their printers, spacer rows) as a tree model,
// and the selection model that refuses spacer rows and, while a device
// thread holds the busy gate, every row, by mouse and keyboard alike.
#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace orv::consolva {

class QVCAPrinterManager;

class PrinterOutlineModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit PrinterOutlineModel(QVCAPrinterManager& registry, QObject* parent = nullptr);
    ~PrinterOutlineModel() override;

    void setItems(const QList<QVariantMap>& items);
    static bool isSpacer(const QVariantMap& item);
    static bool isGroup(const QVariantMap& item);
    QVariantMap item(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // One row and its children (built from the outline items).
    struct Node;

private:
    Node* nodeOf(const QModelIndex& index) const;

    QVCAPrinterManager& registry_;
    std::unique_ptr<Node> root_;
};

// Asks `allow` before a user's selection; programmatic selections made
// inside a bypass go through.
class GatedSelectionModel final : public QItemSelectionModel {
    Q_OBJECT
public:
    using Allow = std::function<bool(const QModelIndex&)>;
    GatedSelectionModel(QAbstractItemModel* model, Allow allow, QObject* parent = nullptr);

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection,
                QItemSelectionModel::SelectionFlags command) override;
    // Selects `index` as the program does (never refused).
    void selectBypassing(const QModelIndex& index);

private:
    bool refused(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);

    Allow allow_;
    bool bypass_ = false;
};

} // namespace orv::consolva

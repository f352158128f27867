// The console's drawing cells: a check button that shades itself when on,
// an icon-and-text cell and the printer outline's cell (icon room kept for
// grouped printers, grey text for printers that cannot be used).
#pragma once

#include <QStyledItemDelegate>

namespace orv::consolva {

// Item roles the cells read.
enum CellRole {
    kCellBlankRole = Qt::UserRole + 40, // bool: keep the icon's room without an icon
    kCellGreyRole,                      // bool: grey text
};

inline constexpr int kCellIconSize = 16;
inline constexpr int kOutlineTextIndent = 20; // text after the icon's room
inline constexpr int kIconCellTextIndent = 26;

// Check-button cell: an "on" cell is shaded grey under its button.
class SelectableButtonDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Icon (16 x 16 at the cell's origin) and text 26 pixels to its right.
class ImageInCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// The printer outline's cell. With an icon, or with the blank flag, the
// text starts 20 pixels in; grey text when the grey flag is set, else white
// on a selected row.
class ImageAndTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the text starts for `index`, from the cell's left edge.
    static int textIndent(const QModelIndex& index);
};

} // namespace orv::consolva

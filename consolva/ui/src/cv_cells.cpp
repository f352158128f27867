/*
 * Paints item-view cells for three delegates: one shades checked items behind the standard
 * drawing, one puts text at a fixed indent beside an icon, and one indents outline text only where
 * an icon or a blank is wanted. Everything shown is read from the index's roles during the call.
 * The two icon delegates share iconOf, where a null pixmap means no icon, and the outline's paint
 * and sizeHint share textIndent so that measured and drawn widths agree.
 */
#include "consolva_ui/cv_cells.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace orv::consolva {
namespace {

QPixmap iconOf(const QModelIndex& index) {
    const QVariant v = index.data(Qt::DecorationRole);
    if (v.canConvert<QIcon>() && !v.value<QIcon>().isNull()) {
        return v.value<QIcon>().pixmap(kCellIconSize, kCellIconSize);
    }
    if (v.canConvert<QPixmap>()) {
        return v.value<QPixmap>().scaled(kCellIconSize, kCellIconSize);
    }
    return {};
}

void paintBackground(QPainter* painter, const QStyleOptionViewItem& option) {
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(option.rect, option.palette.highlight());
    }
}

} // namespace

void SelectableButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
        // The composition mode must not reach the standard drawing below, so it is confined
        // between save and restore. The shade goes down first and the item's icon and text land on
        // top.
        painter->save();
        // Inset by 1.5 on each side: a cell of 100 by 20 gets a shade of 97 by 17.
        const QRectF shaded = QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5);
        painter->setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter->fillRect(shaded, QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.7f));
        painter->restore();
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void ImageInCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    painter->save();
    paintBackground(painter, option);
    const QPixmap icon = iconOf(index);
    if (!icon.isNull()) {
        painter->drawPixmap(option.rect.topLeft(), icon);
    }
    // The indent applies with or without an icon, so the texts of a column line up.
    const QRect textRect = option.rect.adjusted(kIconCellTextIndent, 0, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

int ImageAndTextDelegate::textIndent(const QModelIndex& index) {
    const bool hasIcon = !iconOf(index).isNull();
    // kCellBlankRole keeps the icon's space free in a row without one, which aligns its text with
    // rows that have an icon.
    return (hasIcon || index.data(kCellBlankRole).toBool()) ? kOutlineTextIndent : 0;
}

void ImageAndTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    painter->save();
    paintBackground(painter, option);
    const QPixmap icon = iconOf(index);
    if (!icon.isNull()) {
        painter->drawPixmap(option.rect.x(), option.rect.y() + 1, icon);
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        QColor colour = option.palette.color(QPalette::Text);
        // Grey is tested before selection, so a greyed row keeps its grey text when selected.
        if (index.data(kCellGreyRole).toBool()) {
            colour = Qt::gray;
        } else if (option.state & QStyle::State_Selected) {
            colour = Qt::white;
        }
        painter->setPen(colour);
        QRect textRect = option.rect;
        textRect.setLeft(option.rect.x() + textIndent(index));
        // As wide as the text and not the cell, because drawText clips to its rectangle and would
        // cut a long name at the cell's edge.
        textRect.setWidth(option.fontMetrics.horizontalAdvance(text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    painter->restore();
}

QSize ImageAndTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    // The height is fixed: a text 80 pixels wide without indent asks for 80 by 17.
    return {textIndent(index) + option.fontMetrics.horizontalAdvance(text), 17};
}

} // namespace orv::consolva

/*
 * Paints a row in two passes: the style first draws the item with its text removed, then the two
 * halves of that text go into the style's text rectangle, split by a fixed percentage. A row that
 * supplies a mark gets it ahead of the second text, which moves right and fades.
 */
#include "toolkit/tab_columns_delegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

namespace vorlacue {

void CTabColumnsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // Split first, because the option's text is emptied before the style draws; otherwise the
    // style would paint the unsplit text underneath.
    const auto [first, second] = columns(opt.text);
    opt.text.clear();

    // The style draws the row's background, selection and focus; the texts come after.
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int gap = opt.fontMetrics.averageCharWidth();
    // With a text area 300 pixels wide and a gap of 7, the first text gets 113 pixels and the
    // second starts at 120 with 180. The clamps keep very narrow rows from giving negative widths.
    const int firstWidth = text.width() * kFirstColumnPercent / 100;
    const QRect firstRect(text.left(), text.top(), qMax(0, firstWidth - gap), text.height());
    QRect secondRect(text.left() + firstWidth, text.top(), qMax(0, text.width() - firstWidth),
                     text.height());
    const QVariant markData = index.data(kSecondColumnMarkRole);
    const QIcon mark = markData.isValid() ? markData.value<QIcon>() : QIcon();

    QPalette::ColorGroup group = QPalette::Normal;
    // Disabled is tested first, so it wins over an inactive window.
    if (!(opt.state & QStyle::State_Enabled)) {
        group = QPalette::Disabled;
    } else if (!(opt.state & QStyle::State_Active)) {
        group = QPalette::Inactive;
    }
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;

    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter->drawText(firstRect, flags,
                      opt.fontMetrics.elidedText(first, Qt::ElideRight, firstRect.width()));
    if (!mark.isNull()) {
        // One text line high, or less in a lower row, and centred: 16 pixels in a row of 24 start
        // 4 down.
        const int side = qMin(secondRect.height(), opt.fontMetrics.height());
        const QRect iconRect(secondRect.left(), secondRect.top() + (secondRect.height() - side) / 2,
                             side, side);
        mark.paint(painter, iconRect, Qt::AlignCenter,
                   (opt.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal);
        // QRect::right() is the last pixel inside, hence the 1. Only the left edge moves, so the
        // text is elided to the width that remains.
        secondRect.setLeft(iconRect.right() + 1 + gap);
        // Dimmed, yet readable on the selection's colour too.
        QColor dim = opt.palette.color(group, role);
        dim.setAlphaF((opt.state & QStyle::State_Selected) ? 0.7F : 0.5F);
        painter->setPen(dim);
    }
    // Paths keep their start and their file name, losing the middle.
    painter->drawText(secondRect, flags,
                      opt.fontMetrics.elidedText(second, Qt::ElideMiddle, secondRect.width()));
    painter->restore();
}

std::pair<QString, QString> CTabColumnsDelegate::columns(const QString& text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // Later TABs stay in the second text.
    if (tab < 0) {
        return {QString(), text};
    }
    return {text.left(tab), text.mid(tab + 1)};
}

}  // namespace vorlacue

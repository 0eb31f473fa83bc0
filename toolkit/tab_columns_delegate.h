// Draws list items that hold two texts separated by a TAB as two aligned columns.
#pragma once

#include <QStyledItemDelegate>

namespace vorlacue {

class CTabColumnsDelegate final : public QStyledItemDelegate {
public:
    // The share of the row's width the first column takes, in percent.
    static constexpr int kFirstColumnPercent = 40;
    // A QIcon a row may give: drawn before its second column, whose text is then dimmed, as
    // for a path that names nothing at the moment.
    static constexpr int kSecondColumnMarkRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // Splits at the first TAB; a text without one is all second column, as an entry without
    // a TAB is all path.
    static std::pair<QString, QString> columns(const QString& text);
};

}  // namespace vorlacue

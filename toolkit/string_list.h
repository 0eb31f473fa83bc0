// A list box of text rows that a dialog fills itself, over the list view the dialog builder
// makes for a ListBox control.
#pragma once

#include <QPointer>
#include <QStringList>
#include <functional>

#include "toolkit/dialog.h"

class QAbstractItemView;
class QStringListModel;

namespace vorlacue {

class CStringList final : public CControl {
public:
    CStringList();
    ~CStringList() override;
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    bool Attach(QWidget* control) override;
    bool IsAttached() const override { return !m_view.isNull(); }

    // The rows, replacing those shown; the current row stays where it can.
    void SetItems(const QStringList& rows);
    QStringList GetItems() const;
    int GetCount() const;
    // The current row, or -1 when there is none.
    int GetCurSel() const;
    // Makes row the current and selected one, and scrolls it into view; -1 clears it.
    void SetCurSel(int row);
    // Called whenever another row becomes the current one, by the user or by SetCurSel.
    void onSelChange(std::function<void()> changed) { m_changed = std::move(changed); }

private:
    QPointer<QAbstractItemView> m_view;
    QStringListModel* m_model;
    std::function<void()> m_changed;
};

}  // namespace vorlacue

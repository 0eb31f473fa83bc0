/*
 * Holds text rows in a string list model and reads and moves the current row through the attached
 * view's index. Rows can be set before Attach, but the current row exists only while there is a
 * view: without one it reads as -1 and setting it does nothing.
 */
#include "toolkit/string_list.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QStringListModel>
#include <algorithm>

namespace vorlacue {

// The model lives with the control object: the view is the dialog's and may go first.
CStringList::CStringList() : m_model(new QStringListModel) {}

CStringList::~CStringList() {
    if (m_view) {
        m_view->setModel(nullptr);
    }
    delete m_model;
}

bool CStringList::Attach(QWidget* control) {
    auto* view = qobject_cast<QAbstractItemView*>(control);
    if (view == nullptr) {
        return false;
    }
    m_view = view;
    view->setModel(m_model);
    // The selection model comes from setModel, so the connection has to follow it.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view, [this] {
        if (m_changed) {
            m_changed();
        }
    });
    return true;
}

void CStringList::SetItems(const QStringList& rows) {
    // Read before the reset, which drops the view's current index. With row 4 current and three
    // new rows, row 2 becomes current.
    const int current = GetCurSel();
    m_model->setStringList(rows);
    if (current >= 0 && !rows.isEmpty()) {
        SetCurSel(std::min(current, static_cast<int>(rows.size()) - 1));
    }
}

QStringList CStringList::GetItems() const {
    return m_model->stringList();
}

int CStringList::GetCount() const {
    return m_model->rowCount();
}

int CStringList::GetCurSel() const {
    if (!m_view) {
        return -1;
    }
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void CStringList::SetCurSel(int row) {
    if (!m_view) {
        return;
    }
    if (row < 0 || row >= m_model->rowCount()) {
        m_view->setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex index = m_model->index(row);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

}  // namespace vorlacue

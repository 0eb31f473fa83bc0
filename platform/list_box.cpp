#include "platform/list_box.h"

#include <QAbstractItemView>

#include "platform/qt_text.h"
#include "playlist/entry.h"

int CEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_store.size());
}

QVariant CEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::u16string_view entry = m_store.at(static_cast<std::size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole:
            return toQString(entry);
        case Qt::ToolTipRole: {
            const vorlacue::EntryParts parts = vorlacue::splitEntry(entry);
            if (parts.title.empty()) {
                return toQString(parts.path);
            }
            return toQString(parts.title) + QLatin1Char('\n') + toQString(parts.path);
        }
        default:
            return {};
    }
}

void CEntryListModel::insert(int row, std::u16string_view text) {
    beginInsertRows(QModelIndex(), row, row);
    m_store.insert(static_cast<std::size_t>(row), text);
    endInsertRows();
}

void CEntryListModel::erase(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    m_store.erase(static_cast<std::size_t>(row));
    endRemoveRows();
}

void CEntryListModel::reset(vorlacue::EntryStore store) {
    resetWith([&store](vorlacue::EntryStore& mine) { mine = std::move(store); });
}

CListBox::CListBox() : m_selection(&m_model) {}

CListBox::~CListBox() {
    if (m_view) {
        m_view->setModel(nullptr);
    }
}

bool CListBox::Attach(QWidget* control) {
    auto* view = qobject_cast<QAbstractItemView*>(control);
    if (view == nullptr) {
        return false;
    }
    if (view == m_view) {
        return true;
    }
    view->setModel(&m_model);
    // setModel made a selection model of its own; ours replaces it.
    QItemSelectionModel* made = view->selectionModel();
    view->setSelectionModel(&m_selection);
    if (made != &m_selection) {
        delete made;
    }
    m_view = view;
    return true;
}

int CListBox::count() const {
    return m_model.rowCount();
}

int CListBox::currentSelection() const {
    const QModelIndexList rows = m_selection.selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CListBox::select(int index) {
    if (index < -1 || index >= count()) {
        return false;
    }
    if (index == -1) {
        m_selection.clearSelection();
        return true;
    }
    const QModelIndex item = m_model.index(index);
    m_selection.setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    if (m_view) {
        m_view->scrollTo(item);
    }
    return true;
}

std::u16string_view CListBox::textAt(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return m_model.store().at(static_cast<std::size_t>(index));
}

int CListBox::insertAt(int index, std::u16string_view text) {
    if (index == -1) {
        index = count();
    }
    if (index < 0 || index > count()) {
        return -1;
    }
    m_model.insert(index, text);
    return index;
}

int CListBox::addSorted(std::u16string_view text) {
    return insertAt(static_cast<int>(m_model.store().upperBound(text)), text);
}

void CListBox::addSortedBulk(vorlacue::EntryStore entries) {
    if (m_model.store().empty()) {
        // On an empty list a stable sort gives exactly what adding each in turn would.
        entries.sortStable();
        m_model.reset(std::move(entries));
        return;
    }
    // Each entry in turn as addSorted would place it, told to the view once. The reset
    // drops the selection, so it is carried along by hand.
    int selected = currentSelection();
    m_model.resetWith([&entries, &selected](vorlacue::EntryStore& store) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::u16string_view text = entries.at(i);
            const std::size_t at = store.upperBound(text);
            store.insert(at, text);
            if (selected >= 0 && at <= static_cast<std::size_t>(selected)) {
                ++selected;
            }
        }
    });
    if (selected >= 0) {
        select(selected);
    }
}

bool CListBox::deleteAt(int index) {
    if (index < 0 || index >= count()) {
        return false;
    }
    m_model.erase(index);
    return true;
}

void CListBox::removeAll() {
    // clear() gives the pool back; moving an empty store in could keep its buffer.
    m_model.resetWith([](vorlacue::EntryStore& store) { store.clear(); });
}

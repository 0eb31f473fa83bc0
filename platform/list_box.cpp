/*
 * Keeps the playlist's rows in an EntryStore and presents them to a Qt item view. CListBox owns
 * the model and the selection model, and Attach() connects both to a view; changes to rows go
 * through CEntryListModel, which announces each one so that the view and the selection follow.
 * Rows can therefore be changed and selected before a view is attached.
 */
#include "platform/list_box.h"

#include <QAbstractItemView>

#include "platform/qt_text.h"
#include "playlist/entry.h"

// The list is flat: a valid parent is itself a row and has no children.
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
        // Title and path go on separate lines; an entry without a title shows its path alone, with
        // no blank first line.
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

// The store may change only between the begin and end calls, as views and the selection model use
// them to shift their rows. row runs from 0 to rowCount(), the latter adding at the end.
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
    beginResetModel();
    m_store = std::move(store);
    endResetModel();
}

void CEntryListModel::append(vorlacue::EntryStore more) {
    if (more.empty()) {
        return;
    }
    // Both ends of the range are inclusive: 2 entries added to 3 rows are announced as rows 3 to
    // 4. An empty batch would give a last row before the first, hence the early return above.
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(more.size()) - 1);
    // Into an empty list the entries are taken over as they are: copying 100,000 of them
    // would cost about as much as the folder walk that found them.
    if (m_store.empty()) {
        m_store = std::move(more);
    } else {
        m_store.append(more);
    }
    endInsertRows();
}

CListBox::CListBox() : m_selection(&m_model) {}

// The view may outlive this object, so it lets go of the model before the model is destroyed.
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
    // Attaching the same view again must stop here, since another setModel would put a fresh
    // selection model in place of m_selection.
    if (view == m_view) {
        return true;
    }
    // The model has to be set first: Qt refuses a selection model that works on a different model
    // from the view's.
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

int CListBox::currentSelection() const {
    const QModelIndexList rows = m_selection.selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Selection goes through m_selection rather than the view, so it works unattached; only the
// scrolling needs a view. Passing -1 deselects, matching what currentSelection() returns for no
// selection.
void CListBox::selectItem(int index) {
    if (index == -1) {
        m_selection.clearSelection();
        return;
    }
    const QModelIndex item = m_model.index(index);
    m_selection.setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    if (m_view) {
        m_view->scrollTo(item);
    }
}

void CListBox::insertItem(std::size_t index, std::u16string_view text) {
    m_model.insert(static_cast<int>(index), text);
}

void CListBox::deleteItem(std::size_t index) {
    m_model.erase(static_cast<int>(index));
}

void CListBox::replaceAll(vorlacue::EntryStore entries) {
    // The reset drops the selection too, as the contract asks.
    m_model.reset(std::move(entries));
}

void CListBox::appendBulk(vorlacue::EntryStore entries) {
    m_model.append(std::move(entries));
}

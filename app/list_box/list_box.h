// The playlist list control: an item view over a model that keeps the entries in an
// EntryStore, so 100,000 entries cost their text and little more, and become Qt strings
// only while they are drawn.
#pragma once

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

#include "playlist/entry_store.h"
#include "playlist/playlist_list.h"
#include "toolkit/dialog.h"

namespace vorlacue {

// A list of rows of one fixed height, one column wide. Stock views keep data for every row
// (QTableView's header, QListView's layout) and touch all of it when a row comes or goes,
// which at 100,000 entries costs most of an UP or DOWN; this one keeps nothing per row, so
// an edit costs what the rows on screen cost to draw.
//
// And only the rows that changed: an edit arrives as inserts and removals that would each
// move every row below them, though an UP or a DOWN changes two rows in the end, and Delete
// only those from it down. So the view remembers what each row on screen shows, and once
// an edit's changes are all in, repaints just the rows that now show something else.
class CEntryListView final : public QAbstractItemView {
public:
    explicit CEntryListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    // The rows' marks changed: the rows on screen that now show another are drawn again.
    void marksChanged() { scheduleCompare(); }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    int rows() const;
    int rowHeight() const { return m_rowHeight; }
    // How far into its neighbours a row's glyphs may reach, and so how far around a row that
    // changed is painted again.
    int reach() const { return std::max(1, m_rowHeight / 3); }
    QRect rowRect(int row) const;
    void rowsChanged();
    void listReplaced();
    void focusChanged();
    void scheduleCompare();
    // The rows on screen that no longer show what they showed, repainted.
    void repaintChangedRows();

    // What a row on screen shows, as last painted.
    struct Shown {
        bool known = false;    // false: not painted since it came on screen
        bool present = false;  // false: below the last row
        bool selected = false;
        bool current = false;
        // The text by its length and hash: a row of millions of characters is not copied.
        std::size_t length = 0;
        std::size_t hash = 0;
        const void* mark = nullptr;  // the mark its path showed
        // Whether the two look alike: then the pixels of one are those of the other.
        bool looksLike(const Shown& other) const {
            return known && other.known && present == other.present && selected == other.selected &&
                   current == other.current && length == other.length && hash == other.hash &&
                   mark == other.mark;
        }
    };
    Shown shownNow(int row) const;
    void rememberShown(int first, int last);
    // Moves the pixels of the rows on screen that now show what other rows on screen showed
    // to where they belong; the rows it leaves to be painted are marked in stale.
    void moveShownRows(int top, const std::vector<Shown>& now, std::vector<bool>& stale);

    int m_rowHeight = 1;
    int m_shownFirst = 0;  // the row m_shown starts at
    std::vector<Shown> m_shown;
    bool m_comparePending = false;
    bool m_geometryPending = false;
};

// What a row's path is marked with: an icon before it, and a line of its tooltip.
struct RowMark {
    QIcon icon;
    QString note;
};
// The mark of an entry's path, or nullptr for none. Asked only while rows are drawn.
using RowMarks = std::function<const RowMark*(std::u16string_view path)>;

class CEntryListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setMarks(RowMarks marks) { m_marks = std::move(marks); }
    const RowMark* markOf(std::u16string_view entry) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The entry string for display; for the tooltip, title and path on a line each.
    QVariant data(const QModelIndex& index, int role) const override;

    const EntryStore& store() const { return m_store; }
    void insert(int row, std::u16string_view text);
    void erase(int row);
    // Replaces every entry at once: one reset instead of one change per entry.
    EntryStore reset(EntryStore store);
    // Appends every entry of more as one insertion.
    void append(EntryStore more);
    // Removes the rows from first on as one removal, and hands their entries back.
    EntryStore takeFrom(int first);

private:
    EntryStore m_store;
    RowMarks m_marks;
};

class CListBox final : public CControl, public PlaylistList {
public:
    CListBox();
    ~CListBox() override;
    CListBox(const CListBox&) = delete;
    CListBox& operator=(const CListBox&) = delete;

    // The view the list is drawn in, for the dialog's list boxes: see CEntryListView.
    static QWidget* createView(QWidget* parent);

    // Takes over an item view: it shows this object's entries and selection.
    bool Attach(QWidget* control) override;
    bool IsAttached() const override { return !m_view.isNull(); }

    const EntryStore& store() const override { return m_model.store(); }
    int currentSelection() const override;
    std::vector<int> selectedItems() const override;
    void selectItems(const std::vector<int>& indices) override;
    EntryStore replaceAll(EntryStore entries) override;
    void appendBulk(EntryStore entries) override;
    // The entries from first on leave the list in one change and come back; the selection
    // goes if it was among them.
    EntryStore takeFrom(std::size_t first);
    // Where the rows' marks come from; marksChanged() draws them again once they change.
    void setMarks(RowMarks marks) { m_model.setMarks(std::move(marks)); }
    void marksChanged();

private:
    void selectItem(int index) override;
    void insertItem(std::size_t index, std::u16string_view text) override;
    void deleteItem(std::size_t index) override;

    CEntryListModel m_model;
    // The selection lives here rather than in the view, so the list keeps it with or
    // without one. It follows its item when others are inserted or removed above it, and
    // goes when its item goes.
    QItemSelectionModel m_selection;
    QPointer<QAbstractItemView> m_view;
};

}  // namespace vorlacue

#include "app/list_box/list_box.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "playlist/entry.h"
#include "toolkit/qt_text.h"
#include "toolkit/tab_columns_delegate.h"

namespace vorlacue {

CEntryListView::CEntryListView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionBehavior(SelectRows);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One line of text with a pixel above and below, as list boxes have always had.
    m_rowHeight = fontMetrics().height() + 2;
}

void CEntryListView::setModel(QAbstractItemModel* model) {
    if (this->model() != nullptr) {
        disconnect(this->model(), nullptr, this, nullptr);
    }
    QAbstractItemView::setModel(model);
    if (model != nullptr) {
        for (const auto change :
             {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, change, this, &CEntryListView::rowsChanged);
        }
        // A new list at once (Load, Clear) comes in one piece: its range is set straight away.
        connect(model, &QAbstractItemModel::modelReset, this, &CEntryListView::listReplaced);
        connect(model, &QAbstractItemModel::layoutChanged, this, &CEntryListView::listReplaced);
    }
    listReplaced();
}

void CEntryListView::listReplaced() {
    updateGeometries();
    scheduleCompare();
}

int CEntryListView::rows() const {
    return model() != nullptr ? model()->rowCount(rootIndex()) : 0;
}

QRect CEntryListView::rowRect(int row) const {
    return {0, row * rowHeight() - verticalOffset(), viewport()->width(), rowHeight()};
}

QRect CEntryListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.parent() != rootIndex()) {
        return {};
    }
    return rowRect(index.row());
}

void CEntryListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid()) {
        return;
    }
    if (m_geometryPending) {
        updateGeometries();  // a row just appended can be scrolled to at once
    }
    const int top = index.row() * rowHeight();
    const int height = viewport()->height();
    const int now = verticalOffset();
    int to = now;
    switch (hint) {
        case PositionAtTop:
            to = top;
            break;
        case PositionAtBottom:
            to = top + rowHeight() - height;
            break;
        case PositionAtCenter:
            to = top + rowHeight() / 2 - height / 2;
            break;
        case EnsureVisible:
            if (top < now) {
                to = top;
            } else if (top + rowHeight() > now + height) {
                to = top + rowHeight() - height;
            }
            break;
    }
    verticalScrollBar()->setValue(to);
}

QModelIndex CEntryListView::indexAt(const QPoint& point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width()) {
        return {};
    }
    const int row = (point.y() + verticalOffset()) / rowHeight();
    return row < rows() ? model()->index(row, 0, rootIndex()) : QModelIndex();
}

QModelIndex CEntryListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = rows();
    if (n == 0) {
        return {};
    }
    const int page = std::max(1, viewport()->height() / rowHeight());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    int row = current;
    switch (action) {
        case MoveUp:
        case MovePrevious:
            row = current - 1;
            break;
        case MoveDown:
        case MoveNext:
            row = current + 1;
            break;
        case MovePageUp:
            row = current - page;
            break;
        case MovePageDown:
            row = current + page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = n - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    return model()->index(std::clamp(row, 0, n - 1), 0, rootIndex());
}

int CEntryListView::verticalOffset() const {
    return verticalScrollBar()->value();
}

void CEntryListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) {
    const int n = rows();
    if (n == 0 || selectionModel() == nullptr) {
        return;
    }
    const QRect r = rect.normalized();
    const int first = std::clamp((r.top() + verticalOffset()) / rowHeight(), 0, n - 1);
    const int last = std::clamp((r.bottom() + verticalOffset()) / rowHeight(), 0, n - 1);
    if ((r.top() + verticalOffset()) / rowHeight() >= n) {
        return;  // below the last row
    }
    selectionModel()->select(
        QItemSelection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex())),
        flags);
}

QRegion CEntryListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex()) {
            continue;
        }
        const QRect first = rowRect(range.top());
        const QRect last = rowRect(range.bottom());
        region += QRect(first.topLeft(), last.bottomRight()).intersected(viewport()->rect());
    }
    return region;
}

void CEntryListView::updateGeometries() {
    m_geometryPending = false;
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(rowHeight());
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setRange(0, std::max(0, rows() * rowHeight() - height));
    QAbstractItemView::updateGeometries();
}

void CEntryListView::scrollContentsBy(int dx, int dy) {
    // QAbstractItemView leaves this to QAbstractScrollArea, which repaints the whole viewport:
    // a scroll of one row would paint every row on screen. The rows keep what they show; Qt
    // moves their pixels and paints only the rows that come into view. Beside those, and at
    // the far edge, the rows have other neighbours on screen than before, and a glyph may
    // reach into a neighbour (see paintEvent): those edges are painted too.
    viewport()->scroll(dx, dy);
    const int height = viewport()->height();
    if (dy != 0 && std::abs(dy) < height) {
        const int width = viewport()->width();
        const int uncovered = dy < 0 ? height + dy : 0;
        viewport()->update(QRect(0, uncovered - reach(), width, std::abs(dy) + 2 * reach()));
        viewport()->update(QRect(0, dy < 0 ? 0 : height - reach(), width, reach()));
    }
}

void CEntryListView::rowsChanged() {
    // The scroll bar's range too waits for the edit to be all in: an UP or an Edit Entry
    // removes a row and inserts one, and a range that changed and changed back would repaint
    // the scroll bar for nothing, at 1,000 pixels about as long as the rows themselves.
    m_geometryPending = true;
    scheduleCompare();
}

void CEntryListView::scheduleCompare() {
    // One comparison for all the changes of an edit, once they are in.
    if (!m_comparePending) {
        m_comparePending = true;
        QMetaObject::invokeMethod(this, &CEntryListView::repaintChangedRows, Qt::QueuedConnection);
    }
}

CEntryListView::Shown CEntryListView::shownNow(int row) const {
    Shown shown;
    shown.known = true;
    if (row < 0 || row >= rows()) {
        return shown;
    }
    const QModelIndex index = model()->index(row, 0, rootIndex());
    shown.present = true;
    shown.selected = selectionModel() != nullptr && selectionModel()->isSelected(index);
    shown.current = (hasFocus() || viewport()->hasFocus()) && index == currentIndex();
    const auto* entries = dynamic_cast<const CEntryListModel*>(model());
    const QString other = entries == nullptr ? index.data(Qt::DisplayRole).toString() : QString();
    const std::u16string_view text =
        entries != nullptr ? entries->store().at(static_cast<std::size_t>(row))
                           : std::u16string_view(reinterpret_cast<const char16_t*>(other.utf16()),
                                                 static_cast<std::size_t>(other.size()));
    shown.length = text.size();
    shown.hash = std::hash<std::u16string_view>()(text);
    shown.mark = entries != nullptr ? entries->markOf(text) : nullptr;
    return shown;
}

void CEntryListView::rememberShown(int first, int last) {
    // The rows kept are those on screen now; a row scrolled in since is simply not known.
    const int top = verticalOffset() / rowHeight();
    const int bottom = (verticalOffset() + viewport()->height() - 1) / rowHeight();
    if (top != m_shownFirst || static_cast<int>(m_shown.size()) != bottom - top + 1) {
        std::vector<Shown> moved(static_cast<std::size_t>(std::max(0, bottom - top + 1)));
        for (int row = std::max(top, m_shownFirst);
             row <= std::min(bottom, m_shownFirst + static_cast<int>(m_shown.size()) - 1); ++row) {
            moved[static_cast<std::size_t>(row - top)] =
                std::move(m_shown[static_cast<std::size_t>(row - m_shownFirst)]);
        }
        m_shown = std::move(moved);
        m_shownFirst = top;
    }
    for (int row = std::max(first, top); row <= std::min(last, bottom); ++row) {
        m_shown[static_cast<std::size_t>(row - top)] = shownNow(row);
    }
}

void CEntryListView::repaintChangedRows() {
    m_comparePending = false;
    if (m_geometryPending) {
        updateGeometries();
    }
    const int top = verticalOffset() / rowHeight();
    const int bottom = (verticalOffset() + viewport()->height() - 1) / rowHeight();
    if (bottom < top) {
        return;
    }
    rememberShown(1, 0);  // m_shown then holds just the rows on screen
    std::vector<Shown> now(m_shown.size());
    std::vector<bool> stale(now.size());
    for (int row = top; row <= bottom; ++row) {
        const std::size_t i = static_cast<std::size_t>(row - top);
        now[i] = shownNow(row);
        stale[i] = !now[i].looksLike(m_shown[i]);
    }
    moveShownRows(top, now, stale);
    for (int row = top; row <= bottom; ++row) {
        if (stale[static_cast<std::size_t>(row - top)]) {
            // With the edges of its neighbours that its glyphs may reach into.
            viewport()->update(rowRect(row).adjusted(0, -reach(), 0, reach()));
        }
    }
}

// A Delete or an Add moves every row below it by one, and a Delete of several entries those
// between them by as many: painted afresh, that would be a whole screen of rows at any window
// size. Moved as pixels, it is the few rows that show something new.
void CEntryListView::moveShownRows(int top, const std::vector<Shown>& now,
                                   std::vector<bool>& stale) {
    const int rowsOnScreen = static_cast<int>(now.size());
    const int bottom = top + rowsOnScreen - 1;
    // What row showed when last painted (m_shown starts at top), or nullptr off screen.
    const auto before = [this, top, bottom](int row) -> const Shown* {
        return row < top || row > bottom ? nullptr : &m_shown[static_cast<std::size_t>(row - top)];
    };
    // Rows whose pixels no longer are what they were before: no source for a move after.
    std::vector<bool> touched(now.size());
    const auto index = [top](int row) { return static_cast<std::size_t>(row - top); };
    for (int row = top; row <= bottom;) {
        if (!stale[index(row)]) {
            ++row;
            continue;
        }
        // The nearest row that showed what this one shows now, and how many rows from here on
        // follow it alike.
        int shift = 0;
        int run = 0;
        for (int distance = 1; distance < rowsOnScreen && shift == 0; ++distance) {
            for (const int candidate : {distance, -distance}) {
                const Shown* from = before(row + candidate);
                if (from != nullptr && now[index(row)].looksLike(*from)) {
                    shift = candidate;
                    break;
                }
            }
        }
        if (shift != 0) {
            while (row + run <= bottom && stale[index(row + run)]) {
                const Shown* from = before(row + run + shift);
                if (from == nullptr || !now[index(row + run)].looksLike(*from) ||
                    touched[index(row + run + shift)]) {
                    break;
                }
                ++run;
            }
        }
        // A run of one or two rows costs less painted than moved with its edges painted.
        if (run < 3) {
            ++row;
            continue;
        }
        const int first = std::min(row, row + shift);
        const int last = std::max(row + run - 1, row + run - 1 + shift);
        const QRect area = QRect(rowRect(first).topLeft(), rowRect(last).bottomRight())
                               .intersected(viewport()->rect());
        // Qt moves the pixels and marks what the move uncovers for painting.
        viewport()->scroll(0, -shift * rowHeight(), area);
        for (int r = first; r <= last; ++r) {
            touched[index(r)] = true;
        }
        for (int r = row; r < row + run; ++r) {
            stale[index(r)] = false;
            m_shown[index(r)] = now[index(r)];
        }
        // The rows uncovered are painted: they show nothing that is known any more. So is
        // either edge of the rows moved, where their neighbours changed (see paintEvent).
        const int uncoveredFirst = shift > 0 ? row + run : first;
        const int uncoveredLast = shift > 0 ? last : row - 1;
        for (int r = uncoveredFirst; r <= uncoveredLast; ++r) {
            m_shown[index(r)] = Shown();
            stale[index(r)] = true;
        }
        for (const int edge : {row, row + run}) {
            viewport()->update(
                QRect(0, rowRect(edge).top() - reach(), viewport()->width(), 2 * reach()));
        }
        row += run;
    }
}

void CEntryListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = fontMetrics().height() + 2;
        rowsChanged();
    }
    QAbstractItemView::changeEvent(event);
}

// Focus shows on the current row and on the frame, so a change of focus repaints those. The
// stock view and the widget below it repaint every row on screen, which made the first UP
// after a click in the list (the focus going to the button) cost a whole screen of rows.
void CEntryListView::focusInEvent(QFocusEvent* event) {
    // As the stock view does: focus that arrives without a current row, other than by a
    // click (which makes its own), starts at the first row.
    if (selectionModel() != nullptr && !currentIndex().isValid() &&
        event->reason() != Qt::MouseFocusReason) {
        const QModelIndex first = moveCursor(MoveHome, Qt::NoModifier);
        if (first.isValid()) {
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        }
    }
    setAttribute(Qt::WA_InputMethodEnabled, false);  // rows are not edited in place
    focusChanged();
}

void CEntryListView::focusOutEvent(QFocusEvent*) {
    focusChanged();
}

void CEntryListView::focusChanged() {
    update(QRegion(rect()).subtracted(viewport()->geometry()));
    scheduleCompare();
}

void CEntryListView::selectionChanged(const QItemSelection&, const QItemSelection&) {
    scheduleCompare();
}

void CEntryListView::currentChanged(const QModelIndex& current, const QModelIndex&) {
    // An edit moves the current row about while it removes and inserts; only where it ends
    // up shows.
    if (current.isValid() && isVisible() && hasAutoScroll()) {
        scrollTo(current);
    }
    scheduleCompare();
}

void CEntryListView::paintEvent(QPaintEvent* event) {
    const int n = rows();
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus() || viewport()->hasFocus();
    // The rows on screen, of which a row's neighbours are painted too.
    const int topRow = verticalOffset() / rowHeight();
    const int bottomRow = (verticalOffset() + viewport()->height() - 1) / rowHeight();
    // Row by row of each rectangle of the region: the rows between two that changed are not
    // painted, and are not taken as painted either.
    for (const QRect& area : event->region()) {
        // A glyph may reach a few pixels into the next row (an accent above, a descender
        // below), and the later row is drawn over the earlier. The rows that may reach into the
        // rectangle are drawn too, clipped to it, so any part of the list painted alone shows
        // what the whole list painted at once shows, whatever was painted before.
        painter.setClipRect(area);
        const int first =
            std::max({0, topRow, (area.top() - reach() + verticalOffset()) / rowHeight()});
        const int last = std::min(
            {n - 1, bottomRow, (area.bottom() + reach() + verticalOffset()) / rowHeight()});
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0, rootIndex());
            QStyleOptionViewItem rowOption = option;
            rowOption.rect = rowRect(row);
            if (selectionModel() != nullptr && selectionModel()->isSelected(index)) {
                rowOption.state |= QStyle::State_Selected;
            }
            if (focused && index == current) {
                rowOption.state |= QStyle::State_HasFocus;
            }
            itemDelegateForIndex(index)->paint(&painter, rowOption, index);
        }
        // What the rows wholly inside this rectangle show now (those below the last row are
        // empty).
        // A row cut by the viewport's edge counts as whole when all of it that shows is painted.
        const QRect all = viewport()->rect();
        if (area.left() <= all.left() && area.right() >= all.right()) {
            int wholeFirst = -1;
            int wholeLast = -2;
            const int lowest = (area.bottom() + verticalOffset()) / rowHeight();
            for (int row = std::max(0, (area.top() + verticalOffset()) / rowHeight());
                 row <= lowest; ++row) {
                const QRect visible = rowRect(row).intersected(all);
                if (visible.top() >= area.top() && visible.bottom() <= area.bottom()) {
                    wholeFirst = wholeFirst < 0 ? row : wholeFirst;
                    wholeLast = row;
                }
            }
            rememberShown(wholeFirst, wholeLast);
        }
    }
}

int CEntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_store.size());
}

namespace {

// Far more of a title or a path than a row or a tooltip can show. A longer one is shown by
// its start and its end around an ellipsis: laying out a text of millions of characters only
// to elide it takes the window minutes and gigabytes.
constexpr std::size_t kShownUnits = 4096;

QString shownPart(std::u16string_view text) {
    if (text.size() <= kShownUnits) {
        return toQString(text);
    }
    std::size_t head = kShownUnits / 2;
    std::size_t tail = text.size() - kShownUnits / 2;
    // A cut between the halves of a surrogate pair would leave two lone halves.
    if (QChar::isHighSurrogate(text[head - 1])) {
        --head;
    }
    if (QChar::isLowSurrogate(text[tail])) {
        ++tail;
    }
    return toQString(text.substr(0, head)) + QChar(0x2026) + toQString(text.substr(tail));
}

}  // namespace

QVariant CEntryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const std::u16string_view entry = m_store.at(static_cast<std::size_t>(index.row()));
    switch (role) {
        case Qt::DisplayRole: {
            if (entry.size() <= 2 * kShownUnits) {
                return toQString(entry);
            }
            const EntryParts parts = splitEntry(entry);
            if (parts.path.size() == entry.size()) {
                return shownPart(entry);  // no TAB
            }
            return shownPart(parts.title) + QLatin1Char('\t') + shownPart(parts.path);
        }
        case Qt::ToolTipRole: {
            const EntryParts parts = splitEntry(entry);
            QString tip = parts.title.empty()
                              ? shownPart(parts.path)
                              : shownPart(parts.title) + QLatin1Char('\n') + shownPart(parts.path);
            if (const RowMark* mark = markOf(entry)) {
                tip += QLatin1Char('\n') + mark->note;
            }
            return tip;
        }
        case CTabColumnsDelegate::kSecondColumnMarkRole:
            if (const RowMark* mark = markOf(entry)) {
                return mark->icon;
            }
            return {};
        default:
            return {};
    }
}

const RowMark* CEntryListModel::markOf(std::u16string_view entry) const {
    return m_marks ? m_marks(splitEntry(entry).path) : nullptr;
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

EntryStore CEntryListModel::reset(EntryStore store) {
    beginResetModel();
    EntryStore before = std::exchange(m_store, std::move(store));
    endResetModel();
    return before;
}

EntryStore CEntryListModel::takeFrom(int first) {
    const int rows = rowCount();
    if (first >= rows) {
        return {};
    }
    beginRemoveRows(QModelIndex(), first, rows - 1);
    EntryStore tail = m_store.takeFrom(static_cast<std::size_t>(first));
    endRemoveRows();
    return tail;
}

void CEntryListModel::append(EntryStore more) {
    if (more.empty()) {
        return;
    }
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

QWidget* CListBox::createView(QWidget* parent) {
    // Rows of one height and nothing kept per row: at 100,000 entries the stock views spend
    // most of an UP or DOWN on their bookkeeping for every row.
    return new CEntryListView(parent);
}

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
    // Shift and Ctrl with the mouse and the keys, and Ctrl+A, select many entries.
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view = view;
    return true;
}

void CListBox::marksChanged() {
    if (auto* view = dynamic_cast<CEntryListView*>(m_view.data())) {
        view->marksChanged();
    } else if (m_view != nullptr) {
        m_view->viewport()->update();
    }
}

int CListBox::currentSelection() const {
    const QModelIndexList rows = m_selection.selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

std::vector<int> CListBox::selectedItems() const {
    // By the selection's ranges, never its indexes one by one: Ctrl+A on 1,000,000 entries is
    // one range.
    std::vector<int> rows;
    for (const QItemSelectionRange& range : m_selection.selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CListBox::selectItems(const std::vector<int>& indices) {
    if (indices.size() <= 1) {
        selectItem(indices.empty() ? -1 : indices.front());
        return;
    }
    QItemSelection selection;
    for (std::size_t i = 0; i < indices.size();) {
        std::size_t last = i;
        while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1) {
            ++last;
        }
        selection.select(m_model.index(indices[i]), m_model.index(indices[last]));
        i = last + 1;
    }
    m_selection.select(selection, QItemSelectionModel::ClearAndSelect);
    const QModelIndex first = m_model.index(indices.front());
    m_selection.setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    if (m_view) {
        m_view->scrollTo(first);
    }
}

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

EntryStore CListBox::replaceAll(EntryStore entries) {
    // The reset drops the selection too, as the contract asks.
    return m_model.reset(std::move(entries));
}

void CListBox::appendBulk(EntryStore entries) {
    m_model.append(std::move(entries));
}

EntryStore CListBox::takeFrom(std::size_t first) {
    return m_model.takeFrom(static_cast<int>(first));
}

}  // namespace vorlacue

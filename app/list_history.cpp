#include "app/list_history.h"

#include <QScopedValueRollback>
#include <QUndoCommand>
#include <algorithm>
#include <new>
#include <utility>

namespace {

std::size_t textBytes(const std::u16string& text) {
    return (text.capacity() + 1) * sizeof(char16_t);
}

// Items first to last of the store, in a store of their own.
vorlacue::EntryStore copyItems(const vorlacue::EntryStore& from, std::size_t first,
                               std::size_t last) {
    vorlacue::EntryStore items;
    for (std::size_t i = first; i < last; ++i) {
        items.push_back(from.at(i));
    }
    return items;
}

}  // namespace

// One step on the stack. The record is shared so that the stack can be rebuilt around the
// same records when old steps have to go.
class ListStepCommand final : public QUndoCommand {
public:
    ListStepCommand(CUndoListBox& list, std::shared_ptr<ListStepRecord> step, const QString& name)
        : QUndoCommand(name), m_list(list), m_step(std::move(step)) {}

    void undo() override {
        if (!m_list.m_quiet) {
            m_list.undo(*m_step);
        }
    }
    void redo() override {
        if (!m_list.m_quiet) {
            m_list.redo(*m_step);
        }
    }

    const std::shared_ptr<ListStepRecord>& step() const { return m_step; }

private:
    CUndoListBox& m_list;
    std::shared_ptr<ListStepRecord> m_step;
};

CUndoListBox::CUndoListBox(int stepLimit, std::size_t byteLimit) : m_byteLimit(byteLimit) {
    m_history.setUndoLimit(stepLimit);
}

CUndoListBox::~CUndoListBox() = default;

void CUndoListBox::insertItem(std::size_t index, std::u16string_view text) {
    if (!m_open) {
        forget();
        m_box.insertAt(static_cast<int>(index), text);
        return;
    }
    // A copy first: the text may be a view into the list, which the insert moves.
    std::u16string kept(text);
    makeRoom();
    m_box.insertAt(static_cast<int>(index), kept);
    const std::size_t bytes = textBytes(kept);
    record({ListChange::Kind::Inserted, static_cast<int>(index), std::move(kept), {}}, bytes);
}

void CUndoListBox::deleteItem(std::size_t index) {
    const int at = static_cast<int>(index);
    if (!m_open) {
        forget();
        m_box.deleteAt(at);
        return;
    }
    std::u16string removed(m_box.textAt(at));
    makeRoom();
    m_box.deleteAt(at);
    const std::size_t bytes = textBytes(removed);
    record({ListChange::Kind::Deleted, at, std::move(removed), {}}, bytes);
}

vorlacue::EntryStore CUndoListBox::replaceAll(vorlacue::EntryStore entries) {
    if (count() == 0 && entries.empty()) {
        return m_box.replaceAll(std::move(entries));
    }
    if (!m_open) {
        forget();
        return m_box.replaceAll(std::move(entries));
    }
    makeRoom();
    // The step keeps the entries the list held; the caller gets none back, since they are
    // the history's now.
    vorlacue::EntryStore before = m_box.replaceAll(std::move(entries));
    const std::size_t bytes = std::max(before.heapBytes(), store().heapBytes());
    record({ListChange::Kind::Swapped, 0, {}, std::move(before)}, bytes);
    return vorlacue::EntryStore();
}

void CUndoListBox::appendBulk(vorlacue::EntryStore entries) {
    if (entries.empty()) {
        return;
    }
    if (!m_open) {
        forget();
        m_box.appendBulk(std::move(entries));
        return;
    }
    const int first = count();
    const std::size_t bytes = entries.heapBytes();
    makeRoom();
    m_box.appendBulk(std::move(entries));
    record({ListChange::Kind::Appended, first, {}, {}}, bytes);
}

std::size_t CUndoListBox::historyBytes() const {
    std::size_t total = 0;
    for (int i = 0; i < m_history.count(); ++i) {
        total += static_cast<const ListStepCommand*>(m_history.command(i))->step()->bytes;
    }
    return total;
}

void CUndoListBox::forget() {
    // Only ever called because the list changed in a way no step describes.
    m_unrecorded = true;
    if (m_history.count() > 0) {
        m_history.clear();
    }
}

void CUndoListBox::markUnmodified() {
    m_unrecorded = false;
    m_history.setClean();
}

void CUndoListBox::makeRoom() {
    // Room for the record before the list changes, so that a change made is a change recorded
    // even when memory runs out.
    std::vector<ListChange>& changes = m_open->changes;
    if (changes.size() == changes.capacity()) {
        changes.reserve(std::max<std::size_t>(4, 2 * changes.capacity()));
    }
}

void CUndoListBox::record(ListChange change, std::size_t bytes) {
    m_open->changes.push_back(std::move(change));
    m_open->bytes += sizeof(ListChange) + bytes;
}

vorlacue::EntryStore CUndoListBox::takeFrom(std::size_t first) {
    vorlacue::EntryStore taken = copyItems(store(), first, store().size());
    // One reset rather than a removed row for each entry taken.
    m_box.replaceAll(copyItems(store(), 0, first));
    return taken;
}

void CUndoListBox::undo(ListStepRecord& step) {
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change) {
        switch (change->kind) {
            case ListChange::Kind::Inserted:
                m_box.deleteAt(change->index);
                break;
            case ListChange::Kind::Deleted:
                m_box.insertAt(change->index, change->text);
                break;
            case ListChange::Kind::Swapped:
                change->entries = m_box.replaceAll(std::move(change->entries));
                break;
            case ListChange::Kind::Appended:
                change->entries = takeFrom(static_cast<std::size_t>(change->index));
                break;
        }
    }
    reselect(step.selectionBefore);
}

void CUndoListBox::redo(ListStepRecord& step) {
    for (ListChange& change : step.changes) {
        switch (change.kind) {
            case ListChange::Kind::Inserted:
                m_box.insertAt(change.index, change.text);
                break;
            case ListChange::Kind::Deleted:
                m_box.deleteAt(change.index);
                break;
            case ListChange::Kind::Swapped:
                change.entries = m_box.replaceAll(std::move(change.entries));
                break;
            case ListChange::Kind::Appended:
                m_box.appendBulk(std::exchange(change.entries, {}));
                break;
        }
    }
    reselect(step.selectionAfter);
}

void CUndoListBox::reselect(int index) {
    // Selecting again what is selected would only scroll the view and paint it once more.
    if (m_box.currentSelection() != index) {
        m_box.select(index);
    }
}

void CUndoListBox::push(std::shared_ptr<ListStepRecord> step, const QString& name) {
    {
        // The changes are made already; the stack's first redo must not make them again.
        const QScopedValueRollback quiet(m_quiet, true);
        m_history.push(new ListStepCommand(*this, std::move(step), name));
    }
    trimToByteLimit();
}

void CUndoListBox::trimToByteLimit() {
    std::size_t total = historyBytes();
    if (total <= m_byteLimit) {
        return;
    }
    // QUndoStack drops its oldest steps only by their count, so the stack is rebuilt from
    // the records that stay. It runs right after a push, which has dropped every undone
    // step, so all that stay are done and none of them touches the list meanwhile.
    const int count = m_history.count();
    int drop = 0;
    // The newest step stays even when it alone is over the limit: it is the one the user is
    // most likely to take back, and dropping it would leave nothing to undo at all.
    for (; drop < count - 1 && total > m_byteLimit; ++drop) {
        total -= static_cast<const ListStepCommand*>(m_history.command(drop))->step()->bytes;
    }
    std::vector<std::pair<std::shared_ptr<ListStepRecord>, QString>> kept;
    for (int i = drop; i < count; ++i) {
        const auto* command = static_cast<const ListStepCommand*>(m_history.command(i));
        kept.emplace_back(command->step(), command->text());
    }
    // The unmodified state stays where it was among the steps that stay; among the dropped
    // ones it can no longer be reached.
    const int clean = m_history.cleanIndex();
    const QScopedValueRollback quiet(m_quiet, true);
    m_history.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (clean == drop + static_cast<int>(i)) {
            m_history.setClean();
        }
        m_history.push(new ListStepCommand(*this, std::move(kept[i].first), kept[i].second));
    }
    if (clean < drop) {
        m_history.resetClean();
    }
}

ListStep::ListStep(CUndoListBox& list, const QString& name) : m_list(list), m_name(name) {
    if (m_list.m_openDepth == 0) {
        m_list.m_open = std::make_shared<ListStepRecord>();
        m_list.m_open->selectionBefore = m_list.currentSelection();
    }
    ++m_list.m_openDepth;
}

ListStep::~ListStep() {
    if (--m_list.m_openDepth > 0) {
        return;
    }
    std::shared_ptr<ListStepRecord> step = std::exchange(m_list.m_open, nullptr);
    if (step->changes.empty()) {
        return;
    }
    step->selectionAfter = m_list.currentSelection();
    try {
        m_list.push(std::move(step), m_name);
    } catch (const std::bad_alloc&) {
        // Out of memory for the step itself: the list is right, but no step describes its
        // last change, so none of the earlier ones may be replayed on it.
        m_list.forget();
    }
}

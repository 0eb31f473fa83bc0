#include "app/list_history.h"

#include <QScopedValueRollback>
#include <QUndoCommand>
#include <algorithm>
#include <new>
#include <utility>

namespace vorlacue {

namespace {

std::size_t textBytes(const std::u16string& text) {
    return (text.capacity() + 1) * sizeof(char16_t);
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

private:
    CUndoListBox& m_list;
    std::shared_ptr<ListStepRecord> m_step;
};

void ListHistory::clear() {
    if (m_stack.count() > 0) {
        m_stack.clear();
    }
    m_records.clear();
}

QAction* ListHistory::createUndoAction(QObject* parent, const QString& prefix) const {
    return m_stack.createUndoAction(parent, prefix);
}

QAction* ListHistory::createRedoAction(QObject* parent, const QString& prefix) const {
    return m_stack.createRedoAction(parent, prefix);
}

std::size_t ListHistory::bytes() const {
    std::size_t total = 0;
    for (const std::shared_ptr<ListStepRecord>& record : m_records) {
        total += record->bytes;
    }
    return total;
}

void ListHistory::push(std::shared_ptr<ListStepRecord> step, const QString& name,
                       std::size_t byteLimit) {
    auto* command = new ListStepCommand(m_list, step, name);
    // The stack drops the undone steps, pushes, then drops its oldest step past the step
    // limit; the records follow it.
    m_records.resize(static_cast<std::size_t>(m_stack.index()));
    m_records.push_back(std::move(step));
    m_stack.push(command);
    const auto held = static_cast<std::size_t>(m_stack.count());
    if (m_records.size() > held) {
        m_records.erase(m_records.begin(),
                        m_records.begin() + static_cast<std::ptrdiff_t>(m_records.size() - held));
    }
    trimToByteLimit(byteLimit);
}

CUndoListBox::CUndoListBox(int stepLimit, std::size_t byteLimit)
    : m_history(*this), m_byteLimit(byteLimit) {
    m_history.m_stack.setUndoLimit(stepLimit);
    // Undo and Redo, by key, menu or call, end with the stack at its new place.
    QObject::connect(&m_history.m_stack, &QUndoStack::indexChanged, [this] {
        if (!m_quiet) {
            settle();
        }
    });
}

CUndoListBox::~CUndoListBox() {
    // The stack clears itself as it goes, which is no change of the list to tell anyone.
    m_sink = nullptr;
}

void CUndoListBox::insertItem(std::size_t index, std::u16string_view text) {
    if (!m_open) {
        forget();
        m_box.insertAt(static_cast<int>(index), text);
        if (m_sink != nullptr) {
            m_sink->inserted(index, m_box.textAt(static_cast<int>(index)));
        }
        settle();
        return;
    }
    // A copy first: the text may be a view into the list, which the insert moves.
    std::u16string kept(text);
    makeRoom();
    m_box.insertAt(static_cast<int>(index), kept);
    if (m_sink != nullptr) {
        m_sink->inserted(index, kept);
    }
    const std::size_t bytes = textBytes(kept);
    record({ListChange::Kind::Inserted, static_cast<int>(index), std::move(kept), {}}, bytes);
}

void CUndoListBox::deleteItem(std::size_t index) {
    const int at = static_cast<int>(index);
    if (!m_open) {
        forget();
        m_box.deleteAt(at);
        if (m_sink != nullptr) {
            m_sink->erased(index);
        }
        settle();
        return;
    }
    std::u16string removed(m_box.textAt(at));
    makeRoom();
    m_box.deleteAt(at);
    if (m_sink != nullptr) {
        m_sink->erased(index);
    }
    const std::size_t bytes = textBytes(removed);
    record({ListChange::Kind::Deleted, at, std::move(removed), {}}, bytes);
}

EntryStore CUndoListBox::replaceAll(EntryStore entries) {
    if ((count() == 0 && entries.empty()) || !m_open) {
        const bool changes = count() > 0 || !entries.empty();
        if (changes) {
            forget();
        }
        EntryStore before = m_box.replaceAll(std::move(entries));
        if (changes && m_sink != nullptr) {
            m_sink->replaced(store());
        }
        if (changes) {
            settle();
        }
        return before;
    }
    EntryStore copy;
    swapInStep(std::move(entries), &copy);
    return copy;
}

void CUndoListBox::assign(EntryStore entries) {
    if ((count() == 0 && entries.empty()) || !m_open) {
        replaceAll(std::move(entries));
        return;
    }
    swapInStep(std::move(entries), nullptr);
}

void CUndoListBox::swapInStep(EntryStore entries, EntryStore* copyForCaller) {
    makeRoom();
    if (copyForCaller != nullptr) {
        // Made before the list changes, so running out of memory leaves it as it was.
        *copyForCaller = store();
    }
    EntryStore before = m_box.replaceAll(std::move(entries));
    if (m_sink != nullptr) {
        m_sink->replaced(store());
    }
    const std::size_t bytes = std::max(before.heapBytes(), store().heapBytes());
    record({ListChange::Kind::Swapped, 0, {}, std::move(before)}, bytes);
}

void CUndoListBox::appendBulk(EntryStore entries) {
    if (entries.empty()) {
        return;
    }
    const int first = count();
    if (!m_open) {
        forget();
        m_box.appendBulk(std::move(entries));
        if (m_sink != nullptr) {
            m_sink->appended(store(), static_cast<std::size_t>(first));
        }
        settle();
        return;
    }
    const std::size_t bytes = entries.heapBytes();
    makeRoom();
    m_box.appendBulk(std::move(entries));
    if (m_sink != nullptr) {
        m_sink->appended(store(), static_cast<std::size_t>(first));
    }
    record({ListChange::Kind::Appended, first, {}, {}}, bytes);
}

void CUndoListBox::forget() {
    // Only ever called because the list changed in a way no step describes.
    m_unrecorded = true;
    // The change itself is still to come: the sink hears of the list once it is made.
    const QScopedValueRollback quiet(m_quiet, true);
    m_history.clear();
}

void CUndoListBox::markUnmodified() {
    m_unrecorded = false;
    m_history.m_stack.setClean();
    settle();
}

void CUndoListBox::settle() {
    if (m_sink != nullptr && m_openDepth == 0) {
        m_sink->settled(store(), isModified());
    }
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

void CUndoListBox::undo(ListStepRecord& step) {
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change) {
        switch (change->kind) {
            case ListChange::Kind::Inserted:
                m_box.deleteAt(change->index);
                if (m_sink != nullptr) {
                    m_sink->erased(static_cast<std::size_t>(change->index));
                }
                break;
            case ListChange::Kind::Deleted:
                m_box.insertAt(change->index, change->text);
                if (m_sink != nullptr) {
                    m_sink->inserted(static_cast<std::size_t>(change->index), change->text);
                }
                break;
            case ListChange::Kind::Swapped:
                change->entries = m_box.replaceAll(std::move(change->entries));
                if (m_sink != nullptr) {
                    m_sink->replaced(store());
                }
                break;
            case ListChange::Kind::Appended:
                change->entries = m_box.takeFrom(static_cast<std::size_t>(change->index));
                if (m_sink != nullptr) {
                    m_sink->cut(static_cast<std::size_t>(change->index));
                }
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
                if (m_sink != nullptr) {
                    m_sink->inserted(static_cast<std::size_t>(change.index), change.text);
                }
                break;
            case ListChange::Kind::Deleted:
                m_box.deleteAt(change.index);
                if (m_sink != nullptr) {
                    m_sink->erased(static_cast<std::size_t>(change.index));
                }
                break;
            case ListChange::Kind::Swapped:
                change.entries = m_box.replaceAll(std::move(change.entries));
                if (m_sink != nullptr) {
                    m_sink->replaced(store());
                }
                break;
            case ListChange::Kind::Appended:
                m_box.appendBulk(std::exchange(change.entries, {}));
                if (m_sink != nullptr) {
                    m_sink->appended(store(), static_cast<std::size_t>(change.index));
                }
                break;
        }
    }
    reselect(step.selectionAfter);
}

void CUndoListBox::reselect(const std::vector<int>& indices) {
    // Selecting again what is selected would only scroll the view and paint it once more.
    if (m_box.selectedItems() != indices) {
        m_box.selectItems(indices);
    }
}

void CUndoListBox::push(std::shared_ptr<ListStepRecord> step, const QString& name) {
    // The changes are made already; the stack's first redo must not make them again, nor
    // may rebuilding the stack past the byte limit touch the list.
    const QScopedValueRollback quiet(m_quiet, true);
    m_history.push(std::move(step), name, m_byteLimit);
}

void ListHistory::trimToByteLimit(std::size_t byteLimit) {
    std::size_t total = bytes();
    if (total <= byteLimit) {
        return;
    }
    // QUndoStack drops its oldest steps only by their count, so the stack is rebuilt from
    // the records that stay. It runs right after a push, which has dropped every undone
    // step, so all that stay are done and none of them touches the list meanwhile.
    const std::size_t count = m_records.size();
    std::size_t drop = 0;
    // The newest step stays even when it alone is over the limit: it is the one the user is
    // most likely to take back, and dropping it would leave nothing to undo at all.
    for (; drop + 1 < count && total > byteLimit; ++drop) {
        total -= m_records[drop]->bytes;
    }
    std::vector<QString> names;
    for (std::size_t i = drop; i < count; ++i) {
        names.push_back(m_stack.text(static_cast<int>(i)));
    }
    // The unmodified state stays where it was among the steps that stay; among the dropped
    // ones it can no longer be reached.
    const int clean = m_stack.cleanIndex();
    m_stack.clear();
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(drop));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (clean == static_cast<int>(drop + i)) {
            m_stack.setClean();
        }
        m_stack.push(new ListStepCommand(m_list, m_records[i], names[i]));
    }
    if (clean < static_cast<int>(drop)) {
        m_stack.resetClean();
    }
}

ListStep::ListStep(CUndoListBox& list, const QString& name) : m_list(list), m_name(name) {
    if (m_list.m_openDepth == 0) {
        m_list.m_open = std::make_shared<ListStepRecord>();
        m_list.m_open->selectionBefore = m_list.selectedItems();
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
    step->selectionAfter = m_list.selectedItems();
    step->bytes += (step->selectionBefore.size() + step->selectionAfter.size()) * sizeof(int);
    try {
        m_list.push(std::move(step), m_name);
    } catch (const std::bad_alloc&) {
        // Out of memory for the step itself: the list is right, but no step describes its
        // last change, so none of the earlier ones may be replayed on it.
        m_list.forget();
    }
    m_list.settle();
}

void ListHistory::stopNotifying(QObject* context) const {
    QObject::disconnect(&m_stack, nullptr, context, nullptr);
}

void ListHistory::onChange(QObject* context, std::function<void()> changed) const {
    QObject::connect(&m_stack, &QUndoStack::indexChanged, context, [changed] { changed(); });
    QObject::connect(&m_stack, &QUndoStack::cleanChanged, context, [changed] { changed(); });
}

}  // namespace vorlacue

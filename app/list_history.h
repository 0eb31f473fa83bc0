// The playlist list with its history. Commands keep changing the list through the list
// contract; what they change inside a ListStep is recorded as it happens and becomes one
// step of a QUndoStack, so the commands' own algorithms stay as they are.
//
//     void CMainDlg::OnClear() {
//         ListStep step(m_list, tr("Clear"));
//         m_list.removeAll();
//     }
//
// A step that changes nothing records nothing. A change made outside any step clears the
// history, because the steps no longer describe the list they would be replayed on.
#pragma once

#include <QString>
#include <QUndoStack>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/list_box/list_box.h"
#include "playlist/entry_store.h"
#include "playlist/list_changes.h"
#include "playlist/playlist_list.h"
#include "toolkit/dialog.h"

class QAction;
class QObject;

namespace vorlacue {

// One primitive change of the list, holding what it needs to be taken back and made again.
struct ListChange {
    enum class Kind {
        Inserted,  // text became item index
        Deleted,   // item index, whose text was text, went
        Swapped,   // the whole list was exchanged for other entries; entries holds the side
                   // that is not shown, so undo and redo are the same exchange
        Appended,  // entries were appended from item index on; entries holds them while the
                   // step is undone
    };
    Kind kind = Kind::Inserted;
    int index = 0;
    std::u16string text;
    EntryStore entries;
};

// The changes of one step in the order they happened, with the selection on either side.
struct ListStepRecord {
    std::vector<ListChange> changes;
    std::vector<int> selectionBefore;
    std::vector<int> selectionAfter;
    // The most this step holds on either side of it, counted as each change is recorded.
    std::size_t bytes = 0;
};

class CUndoListBox;

// The steps of a list, as far as anyone but the list may see and use them: take the last
// back, make it again, forget them all, and show them as actions. Steps are pushed only by
// ListStep.
class ListHistory {
public:
    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    void undo() { m_stack.undo(); }
    void redo() { m_stack.redo(); }
    // The steps held, and how many of them are done (the rest are undone, for Redo).
    int count() const { return m_stack.count(); }
    int index() const { return m_stack.index(); }
    // The name of the step Undo takes back.
    QString undoText() const { return m_stack.undoText(); }
    // Whether the steps done are those done when the list was last marked unmodified.
    bool isClean() const { return m_stack.isClean(); }
    // Drops every step.
    void clear();
    // Actions that follow the history: enabled when there is a step to take, their text
    // prefix and the step's name.
    QAction* createUndoAction(QObject* parent, const QString& prefix) const;
    QAction* createRedoAction(QObject* parent, const QString& prefix) const;

    // What the steps held may hold at most, together.
    std::size_t bytes() const;
    // Calls changed, while context lives, whenever a step is done, undone or redone, or the
    // list is marked unmodified.
    void onChange(QObject* context, std::function<void()> changed) const;
    // Ends every call onChange set up for context.
    void stopNotifying(QObject* context) const;

private:
    friend class CUndoListBox;

    explicit ListHistory(CUndoListBox& list) : m_list(list) {}
    // Pushes a step whose changes are made already, and drops the oldest steps past the
    // byte limit.
    void push(std::shared_ptr<ListStepRecord> step, const QString& name, std::size_t byteLimit);
    void trimToByteLimit(std::size_t byteLimit);

    CUndoListBox& m_list;
    QUndoStack m_stack;
    // The records of the steps on the stack, in its order. QUndoStack hands its commands
    // out only as QUndoCommand, so their records are kept here too.
    std::vector<std::shared_ptr<ListStepRecord>> m_records;
};

class CUndoListBox final : public CControl, public PlaylistList {
public:
    static constexpr int kStepLimit = 100;
    static constexpr std::size_t kByteLimit = std::size_t{256} << 20;

    // The history keeps at most stepLimit steps holding at most byteLimit bytes together;
    // past either the oldest steps go. The newest step is always kept, however big.
    explicit CUndoListBox(int stepLimit = kStepLimit, std::size_t byteLimit = kByteLimit);
    ~CUndoListBox() override;
    CUndoListBox(const CUndoListBox&) = delete;
    CUndoListBox& operator=(const CUndoListBox&) = delete;

    bool Attach(QWidget* control) override { return m_box.Attach(control); }
    bool IsAttached() const override { return m_box.IsAttached(); }

    const EntryStore& store() const override { return m_box.store(); }
    int currentSelection() const override { return m_box.currentSelection(); }
    std::vector<int> selectedItems() const override { return m_box.selectedItems(); }
    void selectItems(const std::vector<int>& indices) override { m_box.selectItems(indices); }
    // The rows' marks, which are no part of the list: no step records them.
    void setMarks(RowMarks marks) { m_box.setMarks(std::move(marks)); }
    void marksChanged() { m_box.marksChanged(); }
    // Inside a step the entries the list held are copied for the caller, the step keeping
    // its own; assign, which hands nothing back, copies nothing.
    EntryStore replaceAll(EntryStore entries) override;
    void assign(EntryStore entries) override;
    void appendBulk(EntryStore entries) override;

    // The steps, for the Undo and Redo actions and the keys.
    ListHistory& history() { return m_history; }
    const ListHistory& history() const { return m_history; }
    // What the steps held may hold at most, together.
    std::size_t historyBytes() const { return m_history.bytes(); }

    // Whether the list differs from what it was when last marked unmodified (at the start,
    // and by Save and Load): a step done since, or one undone from before, or a change no
    // step describes. Undoing back to the marked state makes it unmodified again.
    bool isModified() const { return m_unrecorded || !m_history.isClean(); }
    void markUnmodified();

    // Told of every change the list goes through, done, undone or redone, and of whether it
    // is modified once each is whole; nullptr for none. It must outlive the list's changes.
    void setChangeSink(ListChangeSink* sink) { m_sink = sink; }

private:
    void selectItem(int index) override { m_box.select(index); }
    void insertItem(std::size_t index, std::u16string_view text) override;
    void deleteItem(std::size_t index) override;

    friend class ListStep;
    friend class ListStepCommand;

    // Drops every step: the list changed in a way no step describes.
    void forget();
    void makeRoom();
    void record(ListChange change, std::size_t bytes);
    // The list becomes entries within the open step, which keeps the entries it held.
    void swapInStep(EntryStore entries, EntryStore* copyForCaller);
    void undo(ListStepRecord& step);
    void redo(ListStepRecord& step);
    void reselect(const std::vector<int>& indices);
    void push(std::shared_ptr<ListStepRecord> step, const QString& name);
    // Tells the sink the list is whole again, outside a step (a step tells it as it ends).
    void settle();

    ListChangeSink* m_sink = nullptr;

    CListBox m_box;
    ListHistory m_history;
    std::size_t m_byteLimit;
    // The step being recorded, and how many ListSteps are open around it.
    std::shared_ptr<ListStepRecord> m_open;
    int m_openDepth = 0;
    // Set while the stack calls commands that must not touch the list: on a push, whose
    // changes are made already, and while the stack is rebuilt.
    bool m_quiet = false;
    // The list changed outside any step since it was last marked unmodified.
    bool m_unrecorded = false;
};

// Everything the list does while this lives is one step named name. Steps opened inside
// another join it.
class ListStep {
public:
    ListStep(CUndoListBox& list, const QString& name);
    ~ListStep();
    ListStep(const ListStep&) = delete;
    ListStep& operator=(const ListStep&) = delete;

private:
    CUndoListBox& m_list;
    QString m_name;
};

}  // namespace vorlacue

// The tree control: a tree of text items, each addressed by a handle, over a QTreeWidget.
#pragma once

#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include "toolkit/dialog.h"

namespace vorlacue {

// An item of the tree. Valid while the tree holds the item.
using HTREEITEM = QTreeWidgetItem*;
// The tree's invisible root, as the parent of the top-level items.
inline const HTREEITEM TVI_ROOT = nullptr;

// The tree widget the dialog builder makes. It draws dotted lines from each item to its
// children when asked to; items at the top level have none, as the templates' trees have
// no lines at the root. An item that opens brings as many of its children into view as fit,
// as tree controls have always done, so a folder opened at the bottom shows what it holds.
class CTreeWidget final : public QTreeWidget {
    Q_OBJECT

public:
    explicit CTreeWidget(QWidget* parent = nullptr);

    void setHasLines(bool hasLines) { m_hasLines = hasLines; }
    bool hasLines() const { return m_hasLines; }

signals:
    // The keys that open an item (Right, +, *) were pressed on the current item, now
    // selected, while it has no children yet. A tree filled as it is opened fills it here, as it
    // does on a double-click; the key then opens what it was given.
    void openingEmpty();

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_hasLines = false;
};

class CTreeCtrl final : public CControl {
public:
    bool Attach(QWidget* control) override;
    bool IsAttached() const override { return !m_tree.isNull(); }

    // The selected item, or nullptr when none is.
    HTREEITEM GetSelectedItem() const;
    // The first child of item (of the root for TVI_ROOT), or nullptr when it has none.
    HTREEITEM GetChildItem(HTREEITEM item) const;
    // The parent of item, or nullptr for a top-level item.
    HTREEITEM GetParentItem(HTREEITEM item) const;
    // The first top-level item, or nullptr when the tree is empty.
    HTREEITEM GetRootItem() const;
    // The item after item under the same parent, or nullptr after the last.
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    QString GetItemText(HTREEITEM item) const;
    // Shows item's children.
    void Expand(HTREEITEM item);
    // Makes item the selected and current item, and scrolls it into view.
    void SelectItem(HTREEITEM item);
    // Adds an item with only a text under parent (TVI_ROOT: at the top level), after its last
    // child. Returns the new item, or nullptr when the control is not attached.
    HTREEITEM InsertItem(const QString& text, HTREEITEM parent = TVI_ROOT);

private:
    QPointer<QTreeWidget> m_tree;
};

}  // namespace vorlacue

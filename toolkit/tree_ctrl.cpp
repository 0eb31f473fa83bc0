#include "toolkit/tree_ctrl.h"

#include <QKeyEvent>
#include <QPainter>

namespace vorlacue {

CTreeWidget::CTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const int children = model()->rowCount(index);
        if (children == 0) {
            return;
        }
        // The last child first, then the item itself, which wins if not all of them fit.
        scrollTo(model()->index(children - 1, 0, index));
        scrollTo(index);
    });
}

void CTreeWidget::drawBranches(QPainter* painter, const QRect& rect,
                               const QModelIndex& index) const {
    if (!m_hasLines) {
        QTreeWidget::drawBranches(painter, rect, index);
        return;
    }
    // Without decoration at the root the branch area holds one column per level below the
    // top: the rightmost joins the item to its parent, each one to its left carries the line
    // of an ancestor on to that ancestor's next sibling.
    const int step = indentation();
    if (step <= 0 || rect.width() < step) {
        return;
    }
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Mid), 1, Qt::DotLine));
    const int middleY = rect.top() + rect.height() / 2;
    int left = rect.right() + 1 - step;
    bool own = true;
    for (QModelIndex item = index; item.parent().isValid() && left >= rect.left();
         item = item.parent(), left -= step, own = false) {
        const int x = left + step / 2;
        const bool hasNext = item.sibling(item.row() + 1, 0).isValid();
        if (own) {
            painter->drawLine(x, rect.top(), x, hasNext ? rect.bottom() : middleY);
            painter->drawLine(x, middleY, left + step - 1, middleY);
        } else if (hasNext) {
            painter->drawLine(x, rect.top(), x, rect.bottom());
        }
    }
    painter->restore();
}

void CTreeWidget::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool opens = key == Qt::Key_Right || key == Qt::Key_Plus || key == Qt::Key_Asterisk;
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier) == 0;
    if (QTreeWidgetItem* item = currentItem();
        opens && plain && item != nullptr && item->childCount() == 0) {
        // The item with the focus is the one opened, selected or not: a tree reached with
        // Tab has a current item before anything is chosen.
        if (!item->isSelected()) {
            setCurrentItem(item);
        }
        emit openingEmpty();
    }
    QTreeWidget::keyPressEvent(event);
}

bool CTreeCtrl::Attach(QWidget* control) {
    auto* tree = qobject_cast<QTreeWidget*>(control);
    if (tree == nullptr) {
        return false;
    }
    m_tree = tree;
    return true;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
    if (!m_tree) {
        return nullptr;
    }
    // The highlighted item, not merely the current one: a tree that takes the focus makes
    // its first item current without the user choosing it.
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    if (item == TVI_ROOT) {
        return GetRootItem();
    }
    return item->childCount() > 0 ? item->child(0) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
    return item != nullptr ? item->parent() : nullptr;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
    if (!m_tree || m_tree->topLevelItemCount() == 0) {
        return nullptr;
    }
    return m_tree->topLevelItem(0);
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    if (!m_tree || item == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->parent();
    const int index =
        parent != nullptr ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    const int count = parent != nullptr ? parent->childCount() : m_tree->topLevelItemCount();
    if (index < 0 || index + 1 >= count) {
        return nullptr;
    }
    return parent != nullptr ? parent->child(index + 1) : m_tree->topLevelItem(index + 1);
}

void CTreeCtrl::Expand(HTREEITEM item) {
    if (item != nullptr) {
        item->setExpanded(true);
    }
}

void CTreeCtrl::SelectItem(HTREEITEM item) {
    if (!m_tree || item == nullptr) {
        return;
    }
    m_tree->setCurrentItem(item);
    m_tree->scrollToItem(item);
}

QString CTreeCtrl::GetItemText(HTREEITEM item) const {
    return item != nullptr ? item->text(0) : QString();
}

HTREEITEM CTreeCtrl::InsertItem(const QString& text, HTREEITEM parent) {
    if (!m_tree) {
        return nullptr;
    }
    auto* item = new QTreeWidgetItem(QStringList{text});
    if (parent == TVI_ROOT) {
        m_tree->addTopLevelItem(item);
    } else {
        parent->addChild(item);
    }
    return item;
}

}  // namespace vorlacue

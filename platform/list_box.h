// The playlist list control: an item view over a model that keeps the entries in an
// EntryStore, so 100,000 entries cost their text and little more, and become Qt strings
// only while they are drawn.
#pragma once

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QPointer>

#include "platform/dialog.h"
#include "playlist/entry_store.h"
#include "playlist/playlist_list.h"

class QAbstractItemView;

class CEntryListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The entry string for display; for the tooltip, title and path on a line each.
    QVariant data(const QModelIndex& index, int role) const override;

    const vorlacue::EntryStore& store() const { return m_store; }
    void insert(int row, std::u16string_view text);
    void erase(int row);
    // Replaces every entry at once: one reset instead of one change per entry.
    void reset(vorlacue::EntryStore store);

    // Lets change edit the store freely, telling the views once, as a reset.
    template <class Change>
    void resetWith(Change&& change) {
        beginResetModel();
        change(m_store);
        endResetModel();
    }

private:
    vorlacue::EntryStore m_store;
};

class CListBox final : public CControl, public vorlacue::PlaylistList {
public:
    CListBox();
    ~CListBox() override;
    CListBox(const CListBox&) = delete;
    CListBox& operator=(const CListBox&) = delete;

    // Takes over an item view: it shows this object's entries and selection.
    bool Attach(QWidget* control) override;
    bool IsAttached() const override { return !m_view.isNull(); }

    int count() const override;
    int currentSelection() const override;
    bool select(int index) override;
    std::u16string_view textAt(int index) const override;
    int insertAt(int index, std::u16string_view text) override;
    int addSorted(std::u16string_view text) override;
    void addSortedBulk(vorlacue::EntryStore entries) override;
    bool deleteAt(int index) override;
    void removeAll() override;

    const vorlacue::EntryStore& store() const { return m_model.store(); }

private:
    CEntryListModel m_model;
    // The selection lives here rather than in the view, so the list keeps it with or
    // without one. It follows its item when others are inserted or removed above it, and
    // goes when its item goes.
    QItemSelectionModel m_selection;
    QPointer<QAbstractItemView> m_view;
};

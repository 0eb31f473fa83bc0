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
    // Appends every entry of more as one insertion.
    void append(vorlacue::EntryStore more);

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

    const vorlacue::EntryStore& store() const override { return m_model.store(); }
    int currentSelection() const override;
    void replaceAll(vorlacue::EntryStore entries) override;
    void appendBulk(vorlacue::EntryStore entries) override;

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

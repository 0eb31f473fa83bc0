// The dialogs of the repairs: the folders Find Moved Files searches, the entries it was not
// sure of, Rewrite Paths with its preview, and the groups Remove Duplicates would thin out.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <vector>

#include "document/moved_files.h"
#include "document/path_edits.h"
#include "playlist/entry_store.h"
#include "res/resource.h"
#include "toolkit/dialog.h"
#include "toolkit/string_list.h"

class QTimer;

namespace vorlacue {

// The folders to search, the last ones searched offered first.
class CFindMovedDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_FIND_MOVED };
    explicit CFindMovedDlg(QWidget* parent = nullptr);
    ~CFindMovedDlg() override;

    // The folders, each an absolute path ending with '/'.
    QStringList m_folders;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnAddFolder();
    void OnRemoveFolder();

    CStringList m_list;
    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

// The entries with candidates but no sure match: each accepted (with the candidate chosen)
// or skipped.
class CMovedChoicesDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_MOVED_CHOICES };
    CMovedChoicesDlg(const EntryStore& entries, std::vector<document::DoubtfulEntry> doubtful,
                     QString summary, QWidget* parent = nullptr);
    ~CMovedChoicesDlg() override;

    // The candidates accepted, as relinks of their rows.
    std::vector<document::Relink> accepted() const;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void OnAccept();
    void OnSkip();
    void showCandidates();
    void showEntries();
    void decide(int candidate);

    const EntryStore& m_entries;
    std::vector<document::DoubtfulEntry> m_doubtful;
    // For each doubtful entry: the candidate accepted, kSkipped, or kUndecided.
    static constexpr int kUndecided = -1;
    static constexpr int kSkipped = -2;
    std::vector<int> m_choice;
    QString m_summary;
    CStringList m_entryList;
    CStringList m_candidateList;
    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

// A leading folder or a regular expression, and what it does to the list before it is done.
class CRewritePathsDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_REWRITE_PATHS };
    // selected: the row the list has selected, or -1.
    CRewritePathsDlg(const EntryStore& entries, int selected, QWidget* parent = nullptr);
    ~CRewritePathsDlg() override;

    // Once confirmed: the rewrite, and the rows it is made on (empty: every row).
    std::shared_ptr<const document::PathRewriter> m_rewriter;
    std::vector<std::size_t> m_rows;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void preview();
    document::PathRewrite rewrite() const;

    const EntryStore& m_entries;
    const int m_selected;
    int m_pattern = 0;
    int m_selectedOnly = 0;
    QString m_from;
    QString m_to;
    CStringList m_previewList;
    QTimer* m_previewSoon = nullptr;
    static const NotifyMap s_notifyMap;
};

// The groups of entries that name one file; OK removes all but the first of each.
class CRemoveDuplicatesDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_REMOVE_DUPLICATES };
    CRemoveDuplicatesDlg(const EntryStore& entries, const document::Duplicates& duplicates,
                         QWidget* parent = nullptr);
    ~CRemoveDuplicatesDlg() override;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    const EntryStore& m_entries;
    const document::Duplicates& m_duplicates;
    CStringList m_groups;
    static const NotifyMap s_notifyMap;
};

}  // namespace vorlacue

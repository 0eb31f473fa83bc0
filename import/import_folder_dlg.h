// The Import Folder dialog: a folder tree filled as the user opens its folders, and whether
// the folders below the chosen one are imported too.
#pragma once

#include <QString>

#include "res/resource.h"
#include "toolkit/dialog.h"
#include "toolkit/tree_ctrl.h"

namespace vorlacue {

class CImportFolderDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_IMPORT_FOLDER };

    explicit CImportFolderDlg(QWidget* parent = nullptr);

    // After OK: the chosen folder's full path, beginning and ending with '/'.
    QString m_folder;
    // The folder tree, control 1013. Items hold only a folder's name; a full path is built
    // from an item and its ancestors.
    CTreeCtrl m_tree;
    // The "Recurse  Subdirectories" box, control 1015: 0 or 1.
    int m_recurse = 0;
    // The folder's path field, control 1020: the tree's choice, or what the user typed.
    QString m_path;
    // The "Titles from tags" box, control 1022, and the title template, control 1023; both
    // from the settings, and kept there after OK.
    int m_tagTitles = 0;
    QString m_titleTemplate;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnDblclkTree();
    void OnSelchangedTree();
    // The full path of item, beginning and ending with '/'; "/" for none.
    QString pathOf(HTREEITEM item) const;
    // Adds the subfolders of the folder at path under parent, after its last child.
    void insertFolders(const QString& path, HTREEITEM parent);

    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

}  // namespace vorlacue

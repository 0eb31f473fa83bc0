// The Copy to Folder dialog, which asks where the list's files go and how their playlist is
// written, and the run of the copy behind a progress window with Cancel.
#pragma once

#include <QString>
#include <vector>

#include "document/copy_to_folder.h"
#include "playlist/entry_store.h"
#include "res/resource.h"
#include "toolkit/dialog.h"

namespace vorlacue {

class CCopyToFolderDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_COPY_TO_FOLDER };

    // name: the playlist's name to start with (the open file's, without its extension).
    explicit CCopyToFolderDlg(const QString& name, QWidget* parent = nullptr);
    ~CCopyToFolderDlg() override;

    // What was asked for, once the dialog was confirmed.
    document::CopyRequest request() const;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowse();
    void OnProfileChanged();
    void OnKeepProfile();
    // The choices of the drop-down list: the kept profiles, then the given ones.
    void fillProfiles(const QString& chosen);
    // The settings fields from the profile, and back.
    void showProfile(const document::CopyProfile& profile);
    document::CopyProfile profileShown();

    QString m_folder;
    QString m_name;
    int m_flat = 0;
    int m_profileIndex = -1;
    std::vector<document::CopyProfile> m_kept;
    std::vector<document::CopyProfile> m_choices;
    document::CopyProfile m_profile;

    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

// Copies entries' files into the folder the dialog asks for, with progress and Cancel, and
// says what came of it. Nothing of the list changes.
void copyListToFolder(CDialog* owner, const EntryStore& entries, const QString& name);

}  // namespace vorlacue

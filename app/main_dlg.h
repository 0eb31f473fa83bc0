// The main window: the playlist list, the Title and Path fields and the commands.
#pragma once

#include <QIcon>
#include <QString>

#include "platform/dialog.h"
#include "platform/list_box.h"
#include "res/resource.h"

class CMainDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_VORLACUE_DIALOG };

    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Folder of the file last chosen with Browse, where the next Browse starts. A string
    // rather than a fixed array: a path here may be longer than any fixed limit.
    QString m_lastFolder;
    // The playlist list, control 1001: the only place the playlist lives.
    CListBox m_list;
    // The Path field, control 1004.
    QString m_path;
    // The Title field, control 1003.
    QString m_title;
    // The window's icon.
    QIcon m_hIcon;

protected:
    const NotifyMap* GetMessageMap() const override;
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnUp();
    void OnDown();
    void OnAbout();

    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

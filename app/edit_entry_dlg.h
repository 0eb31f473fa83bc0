// The Edit Entry dialog: one entry's title and path in two fields, changed in place.
#pragma once

#include <QString>

#include "res/resource.h"
#include "toolkit/dialog.h"

namespace vorlacue {

class CEditEntryDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_EDIT_ENTRY };

    explicit CEditEntryDlg(QWidget* parent = nullptr);

    // The Path field, control 1016.
    QString m_path;
    // The Title field, control 1003.
    QString m_title;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
};

}  // namespace vorlacue

// The Export dialog: how the exported playlist writes its paths, remembered for the next
// export.
#pragma once

#include <QString>

#include "playlist/formats/formats.h"
#include "res/resource.h"
#include "toolkit/dialog.h"

namespace vorlacue {

class CExportDlg final : public CDialog {
    Q_OBJECT

public:
    enum { IDD = IDD_EXPORT };

    explicit CExportDlg(QWidget* parent = nullptr);

    // The choice, one of the three buttons 1030 to 1032; the folders of the last one, 1033
    // and 1034.
    PathStyle m_style = PathStyle::AsTheyStand;
    QString m_from;
    QString m_to;

    // The choices of the last export, from the settings (as they stand the first time).
    void loadChoices();
    void saveChoices() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void enableFolders();
};

}  // namespace vorlacue

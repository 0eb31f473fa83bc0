#include "app/edit_entry_dlg.h"

#include "res/resources.h"
#include "toolkit/input_panel.h"

namespace vorlacue {

CEditEntryDlg::CEditEntryDlg(QWidget* parent) : CDialog(res::findDialogTemplate(IDD), parent) {}

void CEditEntryDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_EDIT_PATH, m_path);
    DDX_Text(pDX, IDC_TITLE, m_title);
}

bool CEditEntryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both fields are for typing into; a handheld or tablet user has no keyboard otherwise.
    RaiseInputPanel();
    // Ready for typing over the title at once, rather than on the OK button the template
    // puts first.
    return !GotoDlgCtrl(IDC_TITLE);
}

}  // namespace vorlacue

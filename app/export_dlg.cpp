/*
 * Asks how an exported playlist writes its paths and carries the answer over to the next export
 * through QSettings. The members are the working copy: loadChoices fills them, DoDataExchange
 * moves them to and from the controls, and OnOK stores them once they pass its check. The two
 * folder fields follow the replace button, enabled only while it is checked.
 */
#include "app/export_dlg.h"

#include <QAbstractButton>
#include <QSettings>

#include "res/resources.h"

namespace vorlacue {

namespace {

constexpr auto kStyleKey = "export/pathStyle";
constexpr auto kFromKey = "export/replaceFolder";
constexpr auto kToKey = "export/replaceBy";

}  // namespace

CExportDlg::CExportDlg(QWidget* parent) : CDialog(res::findDialogTemplate(IDD), parent) {}

void CExportDlg::loadChoices() {
    const QSettings settings;
    const int style = settings.value(QLatin1String(kStyleKey), 0).toInt();
    // A missing or unreadable setting arrives as 0 and a number such as 7 matches neither test, so
    // both end as AsTheyStand.
    m_style = style == 1   ? PathStyle::Relative
              : style == 2 ? PathStyle::ReplaceFolder
                           : PathStyle::AsTheyStand;
    m_from = settings.value(QLatin1String(kFromKey)).toString();
    m_to = settings.value(QLatin1String(kToKey)).toString();
}

void CExportDlg::saveChoices() const {
    QSettings settings;
    // Stored as the enumerator's number, which loadChoices reads back as 1 for Relative and 2 for
    // ReplaceFolder; renumbering PathStyle would change what a stored choice means.
    settings.setValue(QLatin1String(kStyleKey), static_cast<int>(m_style));
    settings.setValue(QLatin1String(kFromKey), m_from);
    settings.setValue(QLatin1String(kToKey), m_to);
}

void CExportDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // One style becomes three check states, so Relative goes out as 0, 1, 0.
    int asTheyStand = m_style == PathStyle::AsTheyStand;
    int relative = m_style == PathStyle::Relative;
    int replace = m_style == PathStyle::ReplaceFolder;
    DDX_Check(pDX, IDC_PATHS_AS_THEY_STAND, asTheyStand);
    DDX_Check(pDX, IDC_PATHS_RELATIVE, relative);
    DDX_Check(pDX, IDC_PATHS_REPLACE, replace);
    DDX_Text(pDX, IDC_REPLACE_FROM, m_from);
    DDX_Text(pDX, IDC_REPLACE_TO, m_to);
    // With no button checked the style falls back to AsTheyStand.
    if (pDX->m_bSaveAndValidate) {
        m_style = relative  ? PathStyle::Relative
                  : replace ? PathStyle::ReplaceFolder
                            : PathStyle::AsTheyStand;
    }
}

bool CExportDlg::OnInitDialog() {
    // Loaded ahead of the base class's set-up, so that an exchange into the controls finds the
    // remembered values.
    loadChoices();
    CDialog::OnInitDialog();
    if (auto* replace = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_PATHS_REPLACE))) {
        connect(replace, &QAbstractButton::toggled, this, [this] { enableFolders(); });
    }
    // The signal reports only later changes, so the starting state is applied by hand.
    enableFolders();
    // The focus starts on the choice remembered from last time, as a group of choices has it.
    const int chosen = m_style == PathStyle::Relative        ? IDC_PATHS_RELATIVE
                       : m_style == PathStyle::ReplaceFolder ? IDC_PATHS_REPLACE
                                                             : IDC_PATHS_AS_THEY_STAND;
    return !GotoDlgCtrl(chosen);
}

void CExportDlg::enableFolders() {
    const auto* replace = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_PATHS_REPLACE));
    const bool on = replace != nullptr && replace->isChecked();
    for (int id : {IDC_REPLACE_FROM, IDC_REPLACE_TO}) {
        if (QWidget* field = GetDlgItem(id)) {
            field->setEnabled(on);
        }
    }
}

void CExportDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    // Only a whole leading folder can be replaced: an absolute one, as the list's paths are.
    if (m_style == PathStyle::ReplaceFolder && !m_from.startsWith(QLatin1Char('/'))) {
        MessageBox(QStringLiteral("Give the folder to replace as an absolute path, such as "
                                  "/home/me/Music/."),
                   QStringLiteral("Export"));
        if (QWidget* field = GetDlgItem(IDC_REPLACE_FROM)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Reached only with an accepted choice: a refused folder leaves the dialog open and the stored
    // settings as they were.
    saveChoices();
    CDialog::OnOK();
}

}  // namespace vorlacue

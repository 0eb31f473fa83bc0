/*
 * Keeps the path choice in three places: the settings, the members and the controls. Opening the
 * dialog reads the settings into the members, and DoDataExchange carries them to the controls and
 * back. OK takes the controls' values, checks the folder to replace, and only then writes the
 * settings. The two folder fields are enabled only while the replace button is checked.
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

// No notifications of its own: OK and Cancel are the base's.
const NotifyMap CExportDlg::s_notifyMap = {&CDialog::s_notifyMap, {}};

CExportDlg::CExportDlg(QWidget* parent) : CDialog(vorlacue::res::findDialogTemplate(IDD), parent) {}

CExportDlg::~CExportDlg() = default;

const NotifyMap* CExportDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CExportDlg::LoadChoices() {
    const QSettings settings;
    const int style = settings.value(QLatin1String(kStyleKey), 0).toInt();
    // SaveChoices stores the enumerator's number, so 1 and 2 here have to agree with PathStyle. A
    // missing setting, text that is no number, or any other value falls back to AsTheyStand.
    m_style = style == 1   ? vorlacue::PathStyle::Relative
              : style == 2 ? vorlacue::PathStyle::ReplaceFolder
                           : vorlacue::PathStyle::AsTheyStand;
    m_from = settings.value(QLatin1String(kFromKey)).toString();
    m_to = settings.value(QLatin1String(kToKey)).toString();
}

void CExportDlg::SaveChoices() const {
    QSettings settings;
    settings.setValue(QLatin1String(kStyleKey), static_cast<int>(m_style));
    settings.setValue(QLatin1String(kFromKey), m_from);
    settings.setValue(QLatin1String(kToKey), m_to);
}

void CExportDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The flags are set from m_style first, so the same DDX_Check calls serve both directions: for
    // Relative they start as 0, 1, 0.
    int asTheyStand = m_style == vorlacue::PathStyle::AsTheyStand;
    int relative = m_style == vorlacue::PathStyle::Relative;
    int replace = m_style == vorlacue::PathStyle::ReplaceFolder;
    DDX_Check(pDX, IDC_PATHS_AS_THEY_STAND, asTheyStand);
    DDX_Check(pDX, IDC_PATHS_RELATIVE, relative);
    DDX_Check(pDX, IDC_PATHS_REPLACE, replace);
    DDX_Text(pDX, IDC_REPLACE_FROM, m_from);
    DDX_Text(pDX, IDC_REPLACE_TO, m_to);
    // m_style changes only on the way back from the controls. With neither of the other two
    // buttons checked it becomes AsTheyStand, so that button's own flag is not consulted.
    if (pDX->m_bSaveAndValidate) {
        m_style = relative  ? vorlacue::PathStyle::Relative
                  : replace ? vorlacue::PathStyle::ReplaceFolder
                            : vorlacue::PathStyle::AsTheyStand;
    }
}

bool CExportDlg::OnInitDialog() {
    // Read before the base's part, so that whatever it shows comes from the saved choices; values
    // a caller put in the members are overwritten.
    LoadChoices();
    CDialog::OnInitDialog();
    if (auto* replace = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_PATHS_REPLACE))) {
        // The signal comes on checking and unchecking alike, so choosing another button disables
        // the fields too. It reports changes only, hence the direct call below for the state at
        // opening.
        connect(replace, &QAbstractButton::toggled, this, [this] { EnableFolders(); });
    }
    EnableFolders();
    return true;
}

void CExportDlg::EnableFolders() {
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
    if (m_style == vorlacue::PathStyle::ReplaceFolder && !m_from.startsWith(QLatin1Char('/'))) {
        // An empty folder ends up here as well. The return below skips both SaveChoices and the
        // base's OnOK, so the last saved choices stay as they were.
        MessageBox(QStringLiteral("Give the folder to replace as an absolute path, such as "
                                  "/home/me/Music/."),
                   QStringLiteral("Export"));
        if (QWidget* field = GetDlgItem(IDC_REPLACE_FROM)) {
            field->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // The folders are saved under every style, so they are there again when replacing is next
    // chosen.
    SaveChoices();
    CDialog::OnOK();
}

}  // namespace vorlacue

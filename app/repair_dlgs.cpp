/*
 * Collects and confirms what each repair needs; the list itself is not changed here. A dialog
 * loads its starting values in OnInitDialog, ties its controls to members in DoDataExchange, and
 * keeps the person's decisions in members that the caller reads after DoModal returns IDOK. Those
 * that show entries hold the caller's store by reference, so it must outlive them and stay
 * unchanged while they are open. The folders searched and the rewrite fields are written to
 * QSettings on OK and offered again the next time.
 */
#include "app/repair_dlgs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

#include "playlist/entry.h"
#include "res/resources.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

// Each key is read in an OnInitDialog and written in the matching OnOK. Changing one loses what
// was stored under it.
constexpr auto kFoldersKey = "findMoved/folders";
constexpr auto kRewriteKindKey = "rewrite/pattern";
constexpr auto kRewriteFromKey = "rewrite/from";
constexpr auto kRewriteToKey = "rewrite/to";

// How many folders searched are offered the next time.
constexpr int kFoldersKept = 8;
// How many rewritten rows the preview shows.
constexpr std::size_t kPreviewRows = 50;

QString number(std::size_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

// A row past the end gives an empty path instead of reading outside the store.
QString pathOf(const EntryStore& entries, std::size_t row) {
    return row < entries.size() ? toQString(splitEntry(entries.at(row)).path) : QString();
}

// Why a file is offered: how its name matched, and how many of the entry's folders it
// lies under.
QString reasonOf(const document::Candidate& candidate) {
    // TrailingFolders is worded simply as "same name" because the folder count added below tells
    // the rest: with 3 shared folders the text is "same name, under 3 folders of the same names".
    const std::string_view rule = candidate.rule == document::MatchRule::TrailingFolders
                                      ? std::string_view("same name")
                                      : document::describeRule(candidate.rule);
    const QString words = QString::fromUtf8(rule.data(), static_cast<qsizetype>(rule.size()));
    switch (candidate.sharedFolders) {
        case 0:
            return words + QStringLiteral(", in other folders");
        case 1:
            return words + QStringLiteral(", in a folder of the same name");
        default:
            return words + QStringLiteral(", under %1 folders of the same names")
                               .arg(number(candidate.sharedFolders));
    }
}

}  // namespace

// Find Moved Files: the folders.

const NotifyEntry CFindMovedDlg::s_notifyEntries[] = {
    {IDC_MOVED_ADD, Notification::Clicked, notifyHandler(&CFindMovedDlg::OnAddFolder)},
    {IDC_MOVED_REMOVE, Notification::Clicked, notifyHandler(&CFindMovedDlg::OnRemoveFolder)},
};
// Links to the map of CDialog, so notifications not listed here can still be found there.
const NotifyMap CFindMovedDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

CFindMovedDlg::CFindMovedDlg(QWidget* parent) : CDialog(res::findDialogTemplate(IDD), parent) {}

CFindMovedDlg::~CFindMovedDlg() = default;

const NotifyMap* CFindMovedDlg::GetMessageMap() const {
    return &s_notifyMap;
}

// Carries the folders between m_folders and the list control. The control is attached first
// because both directions use it.
void CFindMovedDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOVED_FOLDERS, m_list);
    if (pDX->m_bSaveAndValidate) {
        m_folders = m_list.GetItems();
    } else {
        m_list.SetItems(m_folders);
    }
}

bool CFindMovedDlg::OnInitDialog() {
    // Loaded before the base class sets the dialog up, so that the exchange has the folders to put
    // into the list.
    m_folders = QSettings().value(QLatin1String(kFoldersKey)).toStringList();
    CDialog::OnInitDialog();
    m_list.SetCurSel(m_folders.isEmpty() ? -1 : 0);
    // With nothing to offer, the first thing to do is to name a folder.
    return !(m_folders.isEmpty() && GotoDlgCtrl(IDC_MOVED_ADD));
}

void CFindMovedDlg::OnAddFolder() {
    const QStringList shown = m_list.GetItems();
    const int at = m_list.GetCurSel();
    // Browsing starts at the selected folder, or with no starting folder when none is selected.
    const QString start = at >= 0 ? shown[at] : QString();
    QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Folder to Search"), start);
    // An empty result means the person cancelled; the list stays as it is.
    if (folder.isEmpty()) {
        return;
    }
    // The closing '/' gives each folder one spelling, which the text comparison below depends on.
    // "/home/a" becomes "/home/a/", while the root "/" already ends with it.
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    QStringList folders = shown;
    // A folder already listed moves to the top instead of appearing twice: adding B/ to A/, B/, C/
    // gives B/, A/, C/.
    folders.removeAll(folder);
    folders.prepend(folder);
    m_list.SetItems(folders);
    m_list.SetCurSel(0);
}

void CFindMovedDlg::OnRemoveFolder() {
    QStringList folders = m_list.GetItems();
    const int at = m_list.GetCurSel();
    if (at < 0) {
        return;
    }
    folders.removeAt(at);
    m_list.SetItems(folders);
    // Selects the folder that moved up into the gap, or the new last one. Removing index 2 of 3
    // selects 1; removing the only folder gives -1, no selection.
    m_list.SetCurSel(std::min(at, static_cast<int>(folders.size()) - 1));
}

// Closes only with at least one folder, so a caller that gets IDOK has something to search.
void CFindMovedDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    if (m_folders.isEmpty()) {
        MessageBox(QStringLiteral("Add a folder to search for the missing files."),
                   QStringLiteral("Find Moved Files"));
        GotoDlgCtrl(IDC_MOVED_ADD);
        return;
    }
    // Only the stored list is cut. With 10 folders all 10 stay in m_folders for this search, and
    // the first 8 are offered next time.
    QSettings().setValue(QLatin1String(kFoldersKey), m_folders.mid(0, kFoldersKept));
    CDialog::OnOK();
}

// Find Moved Files: the entries it was not sure of.

const NotifyEntry CMovedChoicesDlg::s_notifyEntries[] = {
    {IDC_MOVED_ACCEPT, Notification::Clicked, notifyHandler(&CMovedChoicesDlg::OnAccept)},
    {IDC_MOVED_SKIP, Notification::Clicked, notifyHandler(&CMovedChoicesDlg::OnSkip)},
    {IDC_MOVED_CANDIDATES, Notification::DoubleClicked, notifyHandler(&CMovedChoicesDlg::OnAccept)},
};
const NotifyMap CMovedChoicesDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

// m_choice takes its size from the member m_doubtful, not from the parameter, which has been moved
// from by then. This needs m_doubtful declared before m_choice in the class, as members are
// initialized in that order.
CMovedChoicesDlg::CMovedChoicesDlg(const EntryStore& entries,
                                   std::vector<document::DoubtfulEntry> doubtful, QString summary,
                                   QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent),
      m_entries(entries),
      m_doubtful(std::move(doubtful)),
      m_choice(m_doubtful.size(), kUndecided),
      m_summary(std::move(summary)) {}

CMovedChoicesDlg::~CMovedChoicesDlg() = default;

const NotifyMap* CMovedChoicesDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CMovedChoicesDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MOVED_ENTRIES, m_entryList);
    DDX_Control(pDX, IDC_MOVED_CANDIDATES, m_candidateList);
}

bool CMovedChoicesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_MOVED_SUMMARY, m_summary);
    // Connected once the base class has set the dialog up, so that picking another entry refreshes
    // its candidates.
    m_entryList.onSelChange([this] { showCandidates(); });
    showEntries();
    m_entryList.SetCurSel(0);
    return !GotoDlgCtrl(IDC_MOVED_CANDIDATES);
}

// Rebuilds every row from m_choice. Both callers set the selection again afterwards.
void CMovedChoicesDlg::showEntries() {
    QStringList rows;
    for (std::size_t i = 0; i < m_doubtful.size(); ++i) {
        const int choice = m_choice[i];
        // A mark a person reads at a glance: accepted, skipped, or still to decide.
        const QString mark = choice >= 0          ? QStringLiteral("\u2713")
                             : choice == kSkipped ? QStringLiteral("\u2013")
                                                  : QStringLiteral("?");
        // Rows count from 0 in the store and from 1 on screen. The single arg call also keeps a
        // path that contains "%1" from being taken for a placeholder.
        rows << QStringLiteral("%1  %2: %3")
                    .arg(mark, number(m_doubtful[i].row + 1), pathOf(m_entries, m_doubtful[i].row));
    }
    m_entryList.SetItems(rows);
}

// Lists the candidates in their stored order and without leaving any out, so an index in this
// control is also an index into candidates. decide and accepted depend on that.
void CMovedChoicesDlg::showCandidates() {
    const int at = m_entryList.GetCurSel();
    QStringList rows;
    if (at >= 0 && static_cast<std::size_t>(at) < m_doubtful.size()) {
        for (const document::Candidate& candidate :
             m_doubtful[static_cast<std::size_t>(at)].candidates) {
            rows << QStringLiteral("%1  (%2)").arg(toQString(candidate.path), reasonOf(candidate));
        }
    }
    m_candidateList.SetItems(rows);
    const int chosen = at >= 0 ? m_choice[static_cast<std::size_t>(at)] : kUndecided;
    // Both undecided (-1) and skipped (-2) become 0 here, so the first candidate is preselected
    // and can be accepted straight away. An earlier acceptance shows its own candidate again.
    m_candidateList.SetCurSel(rows.isEmpty() ? -1 : std::max(chosen, 0));
}

// Records a candidate index, or kSkipped, for the selected entry and moves on. An entry decided
// before can be selected again and given another decision.
void CMovedChoicesDlg::decide(int candidate) {
    const int at = m_entryList.GetCurSel();
    if (at < 0) {
        return;
    }
    m_choice[static_cast<std::size_t>(at)] = candidate;
    showEntries();
    // On to the next entry still to decide, as a person works down the list.
    int next = at;
    // Searches forward and wraps round: from entry 2 of 4 the order is 3, 0, 1, 2. When nothing is
    // undecided, next remains at and the selection stays put.
    for (std::size_t i = 1; i <= m_choice.size(); ++i) {
        const std::size_t j = (static_cast<std::size_t>(at) + i) % m_choice.size();
        if (m_choice[j] == kUndecided) {
            next = static_cast<int>(j);
            break;
        }
    }
    m_entryList.SetCurSel(next);
    showCandidates();
}

// Serves both the button and a double click on a candidate. With no candidate selected nothing is
// recorded.
void CMovedChoicesDlg::OnAccept() {
    const int candidate = m_candidateList.GetCurSel();
    if (candidate >= 0) {
        decide(candidate);
    }
}

void CMovedChoicesDlg::OnSkip() {
    decide(kSkipped);
}

// Both sentinels are negative, so skipped and undecided entries are left out alike. OK may
// therefore be pressed before every entry is decided.
std::vector<document::Relink> CMovedChoicesDlg::accepted() const {
    std::vector<document::Relink> relinks;
    for (std::size_t i = 0; i < m_doubtful.size(); ++i) {
        if (m_choice[i] >= 0) {
            const document::Candidate& c =
                m_doubtful[i].candidates[static_cast<std::size_t>(m_choice[i])];
            relinks.push_back({m_doubtful[i].row, c.path, c.rule, false});
        }
    }
    return relinks;
}

// Rewrite Paths.

const NotifyMap CRewritePathsDlg::s_notifyMap = {&CDialog::s_notifyMap, {}};

CRewritePathsDlg::CRewritePathsDlg(const EntryStore& entries, int selected, QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent), m_entries(entries), m_selected(selected) {}

CRewritePathsDlg::~CRewritePathsDlg() = default;

const NotifyMap* CRewritePathsDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CRewritePathsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The folder button is always the opposite of m_pattern, so it has no member. What is read
    // back into this local is dropped, and m_pattern alone tells the kind.
    int folder = m_pattern == 0;
    DDX_Check(pDX, IDC_REWRITE_FOLDER, folder);
    DDX_Check(pDX, IDC_REWRITE_PATTERN, m_pattern);
    DDX_Text(pDX, IDC_REWRITE_FROM, m_from);
    DDX_Text(pDX, IDC_REWRITE_TO, m_to);
    DDX_Check(pDX, IDC_REWRITE_SELECTED, m_selectedOnly);
    DDX_Control(pDX, IDC_REWRITE_PREVIEW, m_previewList);
}

bool CRewritePathsDlg::OnInitDialog() {
    const QSettings settings;
    // Any stored number other than 0 counts as 1, which keeps the check value to the two states
    // used here.
    m_pattern = settings.value(QLatin1String(kRewriteKindKey), 0).toInt() != 0 ? 1 : 0;
    m_from = settings.value(QLatin1String(kRewriteFromKey)).toString();
    m_to = settings.value(QLatin1String(kRewriteToKey)).toString();
    // A folder to replace starts as the selected entry's own, the likeliest to have moved.
    if (m_from.isEmpty() && m_selected >= 0) {
        const QString path = pathOf(m_entries, static_cast<std::size_t>(m_selected));
        // The cut keeps the '/': "/music/old/a.mp3" gives "/music/old/". Without a '/',
        // lastIndexOf returns -1, the length becomes 0 and the field stays empty.
        m_from = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    CDialog::OnInitDialog();
    if (QWidget* selectedOnly = GetDlgItem(IDC_REWRITE_SELECTED)) {
        // Without a selected row there is nothing the box could limit the rewrite to.
        selectedOnly->setEnabled(m_selected >= 0);
    }
    // The preview follows the typing, a moment after it pauses, so a long list is not
    // rewritten for every key.
    m_previewSoon = new QTimer(this);
    m_previewSoon->setSingleShot(true);
    m_previewSoon->setInterval(150);
    connect(m_previewSoon, &QTimer::timeout, this, [this] { preview(); });
    for (const int id : {IDC_REWRITE_FROM, IDC_REWRITE_TO}) {
        if (auto* field = qobject_cast<QLineEdit*>(GetDlgItem(id))) {
            // Each start begins the 150 ms anew: keys at 0, 100 and 200 ms give one preview, at
            // about 350 ms. qOverload<> picks the start that takes no argument, which keeps the
            // interval set above.
            connect(field, &QLineEdit::textChanged, m_previewSoon, qOverload<>(&QTimer::start));
        }
    }
    for (const int id : {IDC_REWRITE_FOLDER, IDC_REWRITE_PATTERN, IDC_REWRITE_SELECTED}) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            connect(button, &QAbstractButton::toggled, m_previewSoon, qOverload<>(&QTimer::start));
        }
    }
    // The first preview is run directly, so the stored or suggested values show their effect
    // before anything is typed.
    preview();
    return !GotoDlgCtrl(IDC_REWRITE_FROM);
}

// Builds the request from the fields as last exchanged, so UpdateData(true) has to come first, as
// it does in preview. The texts are copied and do not depend on m_from and m_to afterwards.
document::PathRewrite CRewritePathsDlg::rewrite() const {
    return {m_pattern != 0 ? document::PathRewrite::Kind::Pattern
                           : document::PathRewrite::Kind::LeadingFolder,
            std::u16string(toU16View(m_from)), std::u16string(toU16View(m_to))};
}

// Does more than display: it sets m_rows and m_rewriter, which the caller reads once the dialog is
// confirmed.
void CRewritePathsDlg::preview() {
    if (!UpdateData(true)) {
        return;
    }
    // Empty rows stand for the whole list; with row 4 selected and the box ticked, m_rows is {4}.
    m_rows.clear();
    if (m_selectedOnly != 0 && m_selected >= 0) {
        m_rows.push_back(static_cast<std::size_t>(m_selected));
    }
    document::Result<std::shared_ptr<const document::PathRewriter>> made =
        document::PathRewriter::make(rewrite());
    if (!made.ok()) {
        // Dropping the earlier rewriter is what makes OnOK refuse to close on an expression that
        // cannot be used. The reason takes the place of the count.
        m_rewriter.reset();
        SetDlgItemText(IDC_REWRITE_COUNT,
                       QString::fromStdString(made.failure().reason) + QLatin1Char('.'));
        m_previewList.SetItems({});
        return;
    }
    m_rewriter = made.value();
    // The limit applies to the rows listed, not to the count of rewritten paths.
    const document::RewritePreview shown =
        document::previewRewrite(m_entries, m_rows, *m_rewriter, kPreviewRows);
    // Follows the rule that no rows means all: a list of 1200 entries gives 1200, the selected row
    // alone gives 1.
    const std::size_t of = m_rows.empty() ? m_entries.size() : m_rows.size();
    SetDlgItemText(IDC_REWRITE_COUNT,
                   QStringLiteral("%1 of %2 paths rewritten; %3 of them name an existing file.")
                       .arg(number(shown.rewritten), number(of), number(shown.existing)));
    QStringList rows;
    for (const document::RewritePreview::Row& row : shown.first) {
        rows << toQString(row.before) + QStringLiteral("\t\u2192 ") + toQString(row.after);
    }
    m_previewList.SetItems(rows);
}

void CRewritePathsDlg::OnOK() {
    // The timer may still be waiting after the last key. Running the preview now makes the
    // rewriter match the fields as they stand, where otherwise an OK within 150 ms would return
    // the previous one.
    m_previewSoon->stop();
    preview();
    if (!m_rewriter) {
        GotoDlgCtrl(IDC_REWRITE_FROM);
        return;
    }
    // Reached only with a usable rewriter, so a failed expression is not stored. The choice of the
    // selected row alone is not kept either.
    QSettings settings;
    settings.setValue(QLatin1String(kRewriteKindKey), m_pattern);
    settings.setValue(QLatin1String(kRewriteFromKey), m_from);
    settings.setValue(QLatin1String(kRewriteToKey), m_to);
    CDialog::OnOK();
}

// Remove Duplicates.

const NotifyMap CRemoveDuplicatesDlg::s_notifyMap = {&CDialog::s_notifyMap, {}};

// Both arguments are kept as references, so the caller's store and groups have to outlive the
// dialog.
CRemoveDuplicatesDlg::CRemoveDuplicatesDlg(const EntryStore& entries,
                                           const document::Duplicates& duplicates, QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent), m_entries(entries), m_duplicates(duplicates) {}

CRemoveDuplicatesDlg::~CRemoveDuplicatesDlg() = default;

const NotifyMap* CRemoveDuplicatesDlg::GetMessageMap() const {
    return &s_notifyMap;
}

void CRemoveDuplicatesDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DUPLICATES_GROUPS, m_groups);
}

// Shows the result the caller already worked out; the person can only confirm or cancel it as a
// whole.
bool CRemoveDuplicatesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_DUPLICATES_SUMMARY,
                   QStringLiteral("%1 of the entries name the same file as an entry above them. "
                                  "The first of each group stays, the others go.")
                       .arg(number(m_duplicates.removed)));
    QStringList rows;
    for (const std::vector<std::size_t>& group : m_duplicates.groups) {
        QStringList numbers;
        for (const std::size_t row : group) {
            numbers << number(row + 1);
        }
        // A group of rows 2, 6 and 8 reads "Rows 3, 7, 9:" followed by the path of row 2, the
        // entry that stays. front() needs every group to hold at least one row.
        rows << QStringLiteral("Rows %1: %2")
                    .arg(numbers.join(QStringLiteral(", ")), pathOf(m_entries, group.front()));
    }
    m_groups.SetItems(rows);
    return true;
}

}  // namespace vorlacue

/*
 * Asks for a folder, a playlist name, a layout and a profile, then copies the list's files on a
 * second thread behind a progress window. In the dialog, UpdateData carries the plain fields
 * between members and controls, while showProfile and profileShown do the same for the details of
 * a profile. The combo box shows m_choices in order, so m_profileIndex serves both.
 * copyListToFolder takes the finished request from the dialog, starts the worker and waits in a
 * local event loop. The worker reaches the window only through CopyState and a queued quit, and is
 * joined before the report is read.
 */
#include "app/copy_to_folder_dlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <thread>

#include "res/resources.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

// OnInitDialog reads these keys and OnOK writes them; a changed key loses the choice remembered
// under the old one.
constexpr auto kFolderKey = "copyToFolder/folder";
constexpr auto kFlatKey = "copyToFolder/flat";
constexpr auto kProfileKey = "copyToFolder/profile";
constexpr auto kCaption = "Copy to Folder";

QString caption() {
    return QString::fromLatin1(kCaption);
}

}  // namespace

const NotifyEntry CCopyToFolderDlg::s_notifyEntries[] = {
    {IDC_COPY_BROWSE, Notification::Clicked, notifyHandler(&CCopyToFolderDlg::OnBrowse)},
    {IDC_COPY_PROFILE, Notification::SelChanged,
     notifyHandler(&CCopyToFolderDlg::OnProfileChanged)},
    {IDC_COPY_KEEP_PROFILE, Notification::Clicked, notifyHandler(&CCopyToFolderDlg::OnKeepProfile)},
};
const NotifyMap CCopyToFolderDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

// The name given becomes the first content of the name field, by way of DoDataExchange.
CCopyToFolderDlg::CCopyToFolderDlg(const QString& name, QWidget* parent)
    : CDialog(res::findDialogTemplate(IDD), parent), m_name(name) {}

CCopyToFolderDlg::~CCopyToFolderDlg() = default;

const NotifyMap* CCopyToFolderDlg::GetMessageMap() const {
    return &s_notifyMap;
}

// Runs in both directions. The controls that describe a profile are left out, so UpdateData
// neither reads nor overwrites edits made in them.
void CCopyToFolderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_COPY_FOLDER, m_folder);
    DDX_Text(pDX, IDC_COPY_NAME, m_name);
    // The two layout buttons are one choice, held in m_flat alone. keep is derived from it to set
    // the other button, and what is read back into it is dropped.
    int keep = m_flat == 0;
    DDX_Check(pDX, IDC_COPY_KEEP_FOLDERS, keep);
    DDX_Check(pDX, IDC_COPY_FLAT, m_flat);
    DDX_CBIndex(pDX, IDC_COPY_PROFILE, m_profileIndex);
}

// fillProfiles has to run before showProfile, as it builds m_choices and sets the index used
// there. The remembered folder, layout and profile are in the members before the base class's part
// runs.
bool CCopyToFolderDlg::OnInitDialog() {
    const QSettings settings;
    m_folder = settings.value(QLatin1String(kFolderKey)).toString();
    // Any number other than 0 in the settings becomes 1, so m_flat holds only the two states of a
    // check.
    m_flat = settings.value(QLatin1String(kFlatKey), 0).toInt() != 0 ? 1 : 0;
    const document::ProfilesRead kept = document::readProfiles(document::profilesPath());
    m_kept = kept.profiles;
    fillProfiles(settings.value(QLatin1String(kProfileKey)).toString());
    CDialog::OnInitDialog();
    showProfile(m_choices[static_cast<std::size_t>(m_profileIndex)]);
    // Told after the controls are filled; the dialog stays usable with the given profiles.
    if (!kept.ok) {
        MessageBox(QStringLiteral("The kept profiles could not be read from %1: %2.")
                       .arg(pathForMessage(QString::fromStdString(document::profilesPath())),
                            QString::fromStdString(kept.reason)),
                   caption());
    }
    // Starts in the folder field if no folder is remembered, otherwise in the name field.
    return !GotoDlgCtrl(m_folder.isEmpty() ? IDC_COPY_FOLDER : IDC_COPY_NAME);
}

// Rebuilds the choices, kept profiles first, and selects the one called chosen. An unknown or
// empty name falls back to a given profile, so the index is valid afterwards and callers use it
// without a check.
void CCopyToFolderDlg::fillProfiles(const QString& chosen) {
    m_choices = m_kept;
    for (const document::CopyProfile& given : document::givenProfiles()) {
        // Compares addresses: the search returns this very given profile only if no kept one of
        // the same name comes before it. A kept profile thus replaces its given namesake instead
        // of standing beside it.
        if (document::findProfile(given.name, m_kept) == &given) {
            m_choices.push_back(given);
        }
    }
    QStringList names;
    m_profileIndex = -1;
    for (std::size_t i = 0; i < m_choices.size(); ++i) {
        const QString name = QString::fromStdString(m_choices[i].name);
        names << name;
        if (name == chosen) {
            m_profileIndex = static_cast<int>(i);
        }
    }
    if (m_profileIndex < 0) {
        // The first given one, "Generic (M3U8)", wherever kept ones put it.
        m_profileIndex = static_cast<int>(m_kept.size());
        // With two kept profiles under other names, the first given one stands at index 2, the
        // value set above. If a kept one bears its name, it was left out of the given part, and
        // this loop finds the kept one instead.
        for (std::size_t i = 0; i < m_choices.size(); ++i) {
            if (m_choices[i].name == document::givenProfiles()[0].name) {
                m_profileIndex = static_cast<int>(i);
            }
        }
    }
    SetDlgItemChoices(IDC_COPY_PROFILE, names);
}

// Puts a profile into its controls, overwriting whatever was edited there, and remembers it in
// m_profile. A control that is missing or is no button is passed over.
void CCopyToFolderDlg::showProfile(const document::CopyProfile& profile) {
    const auto check = [this](int id, bool on) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
            button->setChecked(on);
        }
    };
    check(IDC_COPY_M3U8, profile.format == "m3u8");
    check(IDC_COPY_M3U, profile.format == "m3u");
    check(IDC_COPY_XSPF, profile.format == "xspf");
    check(IDC_COPY_UTF8, profile.encoding == document::TextEncoding::Utf8);
    check(IDC_COPY_UTF8_BOM, profile.encoding == document::TextEncoding::Utf8WithBom);
    check(IDC_COPY_WINDOWS_1252, profile.encoding == document::TextEncoding::Windows1252);
    // Only the backslash and CRLF have a check of their own; unchecked, they stand for "/" and LF,
    // which is how profileShown reads them back.
    check(IDC_COPY_BACKSLASH, profile.separator == u'\\');
    check(IDC_COPY_CRLF, profile.lineEnd == document::LineEnd::CrLf);
    SetDlgItemText(IDC_COPY_PLAYLIST_FOLDER, toQString(profile.playlistFolder));
    SetDlgItemText(IDC_COPY_PREFIX, toQString(profile.prefix));
    SetDlgItemText(IDC_COPY_PROFILE_NAME, QString::fromStdString(profile.name));
    m_profile = profile;
}

// Builds the profile from the controls and not from m_choices, so edits count even if they were
// never kept under a name.
document::CopyProfile CCopyToFolderDlg::profileShown() {
    const auto checked = [this](int id) {
        const auto* button = qobject_cast<QAbstractButton*>(GetDlgItem(id));
        return button != nullptr && button->isChecked();
    };
    QString folder;
    QString prefix;
    QString name;
    // true means from the controls into the variables, the same direction as UpdateData(true).
    CDataExchange exchange(this, true);
    DDX_Text(&exchange, IDC_COPY_PLAYLIST_FOLDER, folder);
    DDX_Text(&exchange, IDC_COPY_PREFIX, prefix);
    DDX_Text(&exchange, IDC_COPY_PROFILE_NAME, name);
    document::CopyProfile profile;
    profile.name = name.trimmed().toStdString();
    // The last alternative of each choice is the fallback: with no button checked the result is
    // m3u8 in UTF-8 without a BOM.
    profile.format = checked(IDC_COPY_XSPF) ? "xspf" : checked(IDC_COPY_M3U) ? "m3u" : "m3u8";
    profile.encoding = checked(IDC_COPY_WINDOWS_1252) ? document::TextEncoding::Windows1252
                       : checked(IDC_COPY_UTF8_BOM)   ? document::TextEncoding::Utf8WithBom
                                                      : document::TextEncoding::Utf8;
    profile.separator = checked(IDC_COPY_BACKSLASH) ? u'\\' : u'/';
    profile.lineEnd = checked(IDC_COPY_CRLF) ? document::LineEnd::CrLf : document::LineEnd::Lf;
    // The view looks into a temporary string, so it is copied into a u16string within the same
    // expression. The prefix below is not trimmed, since spaces at its ends would be part of the
    // paths.
    profile.playlistFolder = std::u16string(toU16View(folder.trimmed()));
    profile.prefix = std::u16string(toU16View(prefix));
    return profile;
}

void CCopyToFolderDlg::OnProfileChanged() {
    // Fetches the new selection into m_profileIndex first. Without it the profile shown would be
    // the one selected before.
    UpdateData(true);
    // The index comes from the control and may be -1 when nothing is selected.
    if (m_profileIndex >= 0 && static_cast<std::size_t>(m_profileIndex) < m_choices.size()) {
        showProfile(m_choices[static_cast<std::size_t>(m_profileIndex)]);
    }
}

// Stores the profile shown under the name typed. A kept profile of that name is replaced, any
// other name is added at the end.
void CCopyToFolderDlg::OnKeepProfile() {
    const document::CopyProfile profile = profileShown();
    if (profile.name.empty()) {
        MessageBox(QStringLiteral("Give the profile a name to keep it by."), caption());
        GotoDlgCtrl(IDC_COPY_PROFILE_NAME);
        return;
    }
    // The change is made on a copy and moved into m_kept only after the file is written, so a
    // failed write leaves the dialog's list as it was.
    std::vector<document::CopyProfile> kept = m_kept;
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const document::CopyProfile& p) {
        return p.name == profile.name;
    });
    if (same != kept.end()) {
        *same = profile;
    } else {
        kept.push_back(profile);
    }
    std::string reason;
    if (!document::writeProfiles(document::profilesPath(), kept, reason)) {
        MessageBox(QStringLiteral("The profile could not be kept in %1: %2.")
                       .arg(pathForMessage(QString::fromStdString(document::profilesPath())),
                            QString::fromStdString(reason)),
                   QStringLiteral("Error"));
        return;
    }
    m_kept = std::move(kept);
    // Takes in the folder, name and layout typed so far, because UpdateData(false) below writes
    // all plain fields back and would undo them. Between the two, fillProfiles sets the index that
    // selects the profile just kept.
    UpdateData(true);
    fillProfiles(QString::fromStdString(profile.name));
    UpdateData(false);
    showProfile(m_choices[static_cast<std::size_t>(m_profileIndex)]);
}

void CCopyToFolderDlg::OnBrowse() {
    // Reads the fields first, so the search can start at the folder typed and the later
    // UpdateData(false) does not bring back an older name or layout.
    UpdateData(true);
    QString start = m_folder;
    if (start.isEmpty() || !QDir(start).exists()) {
        start = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Copy to Folder"), start);
    // An empty result means the choice was cancelled; the folder typed stays.
    if (!chosen.isEmpty()) {
        m_folder = chosen;
        UpdateData(false);
    }
}

// Each failed check returns without calling the base class, so the dialog stays open, and settings
// are written only once all checks have passed.
void CCopyToFolderDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    // Refuses an empty folder too. A relative one would depend on the folder the program happened
    // to start in.
    if (!m_folder.startsWith(QLatin1Char('/'))) {
        MessageBox(QStringLiteral("Choose the folder to copy to, or give its absolute path, such "
                                  "as /media/me/STICK."),
                   caption());
        GotoDlgCtrl(IDC_COPY_FOLDER);
        return;
    }
    if (m_name.trimmed().isEmpty()) {
        MessageBox(QStringLiteral("Give the playlist a name."), caption());
        GotoDlgCtrl(IDC_COPY_NAME);
        return;
    }
    // Taken from the controls, so the copy follows edits to the profile that were not kept.
    m_profile = profileShown();
    QSettings settings;
    settings.setValue(QLatin1String(kFolderKey), m_folder);
    settings.setValue(QLatin1String(kFlatKey), m_flat);
    // Remembered by name, because indexes shift when profiles are kept. Edits that were not kept
    // are not remembered.
    if (m_profileIndex >= 0 && static_cast<std::size_t>(m_profileIndex) < m_choices.size()) {
        settings.setValue(
            QLatin1String(kProfileKey),
            QString::fromStdString(m_choices[static_cast<std::size_t>(m_profileIndex)].name));
    }
    CDialog::OnOK();
}

// Meaningful once OnOK has succeeded, since that is where m_profile takes on the controls' final
// state. The texts are copied out of the views, so the request does not depend on the dialog's
// strings.
document::CopyRequest CCopyToFolderDlg::request() const {
    document::CopyRequest request;
    request.destination = std::u16string(toU16View(m_folder));
    request.playlistName = std::u16string(toU16View(m_name.trimmed()));
    request.layout = m_flat != 0 ? document::CopyLayout::Flat : document::CopyLayout::KeepFolders;
    request.profile = m_profile;
    return request;
}

namespace {

// What the copying thread last told, for the progress window to show.
struct CopyState {
    std::atomic<std::uint64_t> doneBytes{0};
    std::atomic<std::uint64_t> totalBytes{0};
    std::atomic<std::size_t> doneFiles{0};
    std::atomic<std::size_t> totalFiles{0};
    std::mutex mutex;
    std::u16string file;
};

QString sizeText(std::uint64_t bytes) {
    return QLocale().formattedDataSize(static_cast<qint64>(bytes));
}

}  // namespace

// The worker holds references to entries, request, progress, state, report and loop, so it has to
// be joined before this function leaves their scope.
void copyListToFolder(CDialog* owner, const EntryStore& entries, const QString& name) {
    CCopyToFolderDlg dialog(name, owner);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    const document::CopyRequest request = dialog.request();
    CopyState state;
    document::CopyProgress progress;
    // Only stores values and touches no widget, because it is called by the copying and widgets
    // belong to the window's thread. The timer below picks the values up.
    progress.onProgress = [&state](std::uint64_t doneBytes, std::uint64_t totalBytes,
                                   std::size_t doneFiles, std::size_t totalFiles,
                                   std::u16string_view file) {
        state.doneBytes = doneBytes;
        state.totalBytes = totalBytes;
        state.doneFiles = doneFiles;
        state.totalFiles = totalFiles;
        // A call without a file name leaves the last one on display.
        if (!file.empty()) {
            const std::lock_guard lock(state.mutex);
            state.file = file;
        }
    };
    QProgressDialog window(owner);
    window.setWindowTitle(caption());
    // Keeps the owner's window from taking input while the worker reads entries by reference.
    window.setWindowModality(Qt::WindowModal);
    window.setCancelButtonText(QStringLiteral("Cancel"));
    // The bar counts thousandths, since byte counts can exceed the int a progress bar takes.
    window.setRange(0, 1000);
    // Otherwise reaching 1000 would reset and hide the window while the worker may still be
    // finishing.
    window.setAutoClose(false);
    window.setAutoReset(false);
    window.setMinimumDuration(0);
    window.setLabelText(QStringLiteral("Looking at the files\u2026"));
    // Only raises the flag. The copying ends by itself, and its quit is still what ends the wait
    // below.
    QObject::connect(&window, &QProgressDialog::canceled, &window, [&progress, &window] {
        progress.cancel = true;
        window.setLabelText(QStringLiteral("Cancelling\u2026"));
    });

    QEventLoop loop;
    std::atomic<bool> finished{false};
    document::CopyReport report;
    // The copy goes on a thread of its own, so the window answers and Cancel is heard.
    std::thread worker([&] {
        report = document::copyToFolder(entries, request, progress);
        // Set before the quit is queued, so a copy that ends early is seen by the check before
        // exec.
        finished = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        // After a cancel the label and the bar are left alone, so the text set by the handler is
        // not overwritten.
        if (progress.cancel) {
            return;
        }
        // Each is read once into a local, so the total tested for zero is the one divided by. 1
        // GiB of 4 GiB gives 250.
        const std::uint64_t total = state.totalBytes;
        const std::uint64_t done = state.doneBytes;
        window.setValue(total == 0 ? 0 : static_cast<int>(done * 1000 / total));
        QString file;
        {
            // Held only while the name is copied, so the worker is not kept waiting during the
            // layout of the label.
            const std::lock_guard lock(state.mutex);
            file = toQString(state.file);
        }
        const QFontMetrics metrics = window.fontMetrics();
        // The last three texts go in with one arg call, which fills them all at once; a file name
        // containing "%1" is therefore not taken for a place to fill. The name is cut in the
        // middle to about 50 characters, so a long path does not stretch the window.
        window.setLabelText(
            QStringLiteral("%1 of %2 files, %3 of %4\n%5")
                .arg(state.doneFiles.load())
                .arg(state.totalFiles.load())
                .arg(sizeText(done), sizeText(total),
                     metrics.elidedText(file, Qt::ElideMiddle, 50 * metrics.averageCharWidth())));
    });
    tick.start(100);
    window.show();
    // If the worker is done, its quit would reach no running loop, so exec is skipped. A quit
    // queued between this check and exec waits as an event and ends the loop once it runs.
    if (!finished) {
        loop.exec();
    }
    // After the join the report is complete and may be read here without a lock.
    worker.join();
    // The message boxes below run event loops of their own, in which the timer would go on firing.
    tick.stop();
    window.hide();

    const QString text = QString::fromStdString(document::reportText(report));
    switch (report.end) {
        case document::CopyReport::End::Done:
            owner->MessageBox(text.trimmed(), caption(), MB_OK | MB_ICONINFORMATION);
            break;
        case document::CopyReport::End::Cancelled:
            owner->MessageBox(text.trimmed(), caption());
            break;
        case document::CopyReport::End::Failed:
            owner->MessageBox(text.trimmed(), QStringLiteral("Error"));
            break;
    }
}

}  // namespace vorlacue

/*
 * Drives a FolderScan step by step on the calling thread and hands back its entries with a message
 * about folders it could not read. The same loop watches the clock: it opens the progress window
 * once the scan has lasted long enough, then refreshes it and lets Qt handle events at intervals.
 * Cancel is therefore noticed only between steps, and a cancelled scan gives up what it found.
 */
#include "import/scan_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QProgressDialog>
#include <memory>
#include <system_error>

#include "import/scan/folder_scan.h"
#include "toolkit/dialog.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

// Often enough to look alive and to answer Cancel, rarely enough to cost nothing.
constexpr qint64 kUpdateEveryMs = 100;

QString progressText(const FolderScan& scan, const QFontMetrics& metrics) {
    // A long path is shortened in the middle, so the window keeps its width.
    const QString folder = metrics.elidedText(toQString(scan.currentFolder()), Qt::ElideMiddle,
                                              40 * metrics.averageCharWidth());
    return QStringLiteral("Reading %1\n%2 files found\n%3 folders could not be read")
        .arg(folder)
        .arg(scan.filesFound())
        .arg(scan.unreadableFolders());
}

// Says how many folders the scan could not read, naming the first few: their files are
// missing from the list, which the user could not tell from the list alone.
QString unreadText(const FolderScan& scan) {
    const std::size_t count = scan.unreadableFolders();
    if (count == 0) {
        return {};
    }
    QString text = count == 1 ? QStringLiteral(
                                    "1 folder could not be read, so its files were "
                                    "not imported:")
                              : QStringLiteral(
                                    "%1 folders could not be read, so their files "
                                    "were not imported:")
                                    .arg(count);
    for (const FolderScan::Unreadable& folder : scan.firstUnreadable()) {
        // Both texts go in through one arg call, so a "%2" inside a folder's name is left as it
        // stands.
        text += QStringLiteral("\n%1 (%2)")
                    .arg(pathForMessage(toQString(folder.folder)),
                         QString::fromStdString(std::generic_category().message(folder.error)));
    }
    // With 12 unreadable folders of which 5 are named, this adds "and 7 more."; the test also
    // keeps the unsigned subtraction from wrapping.
    if (count > scan.firstUnreadable().size()) {
        text += QStringLiteral("\nand %1 more.").arg(count - scan.firstUnreadable().size());
    }
    return text;
}

}  // namespace

std::optional<ScannedFolder> scanFolderWithProgress(QWidget* owner, const FilePath& folder,
                                                    bool recurse,
                                                    std::chrono::milliseconds showAfter) {
    FolderScan scan(folder, recurse);
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> progress;
    qint64 lastUpdate = 0;
    while (scan.step()) {
        const qint64 now = clock.elapsed();
        // Before the window exists, steps run on until showAfter has passed; afterwards, until 100
        // ms have gone since the last update. With a showAfter of 1000, a step ending at 1040
        // opens the window, and the next refresh comes at 1140 or later.
        if (progress ? now - lastUpdate < kUpdateEveryMs : now < showAfter.count()) {
            continue;
        }
        lastUpdate = now;
        if (!progress) {
            progress = std::make_unique<QProgressDialog>(owner);
            progress->setWindowTitle(QStringLiteral("Import"));
            progress->setWindowModality(Qt::WindowModal);
            progress->setCancelButtonText(QStringLiteral("Cancel"));
            progress->setRange(0, 0);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setMinimumDuration(0);
            progress->setLabelText(progressText(scan, progress->fontMetrics()));
            progress->show();
        } else {
            progress->setLabelText(progressText(scan, progress->fontMetrics()));
        }
        QApplication::processEvents();
        if (progress->wasCanceled()) {
            return std::nullopt;
        }
    }
    // The braces evaluate left to right, so the entries are already taken when unreadText runs; it
    // needs only the scan's record of unreadable folders.
    return ScannedFolder{scan.takeEntries(), unreadText(scan)};
}

}  // namespace vorlacue

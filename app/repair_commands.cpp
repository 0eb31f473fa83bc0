// The repairs of the main window: Find Moved Files, Rewrite Paths and Remove Duplicates. Each
// asks in its dialog, has document/ work out the change, and makes it as one step.
#include <new>
#include <optional>
#include <utility>

#include "app/main_dlg.h"
#include "app/repair_dlgs.h"
#include "document/moved_files.h"
#include "document/path_edits.h"
#include "import/scan_progress.h"
#include "toolkit/qt_text.h"
#include "toolkit/wait_cursor.h"

namespace vorlacue {

namespace {

// The cast settles on one QString::number overload, whatever integer type std::size_t is on the
// platform.
QString number(std::size_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

// Only exactly one takes the singular; zero reads "0 entries".
QString entries(std::size_t n) {
    return n == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(number(n));
}

QString missingEntries(std::size_t n) {
    return n == 1 ? QStringLiteral("1 missing entry")
                  : QStringLiteral("%1 missing entries").arg(number(n));
}

}  // namespace

// Searches the chosen folders for files that entries no longer find, then changes the list in up
// to two steps: the sure matches at once, the doubtful ones after the person has chosen among
// them. Cancelling the second dialog keeps the first step.
void CMainDlg::OnFindMoved() {
    const QString caption = QStringLiteral("Find Moved Files");
    CFindMovedDlg folders(this);
    if (folders.DoModal() != IDOK) {
        return;
    }
    try {
        document::MovedFileIndex index;
        QStringList unread;
        for (const QString& folder : folders.m_folders) {
            const CWaitCursor wait;
            std::optional<ScannedFolder> found =
                scanFolderWithProgress(this, FilePath::fromText(toU16View(folder)), true);
            // Without a result for one folder the whole command ends. The list has not been
            // touched yet, and the index built from earlier folders is dropped.
            if (!found) {
                return;
            }
            if (!found->unread.isEmpty()) {
                unread << found->unread;
            }
            index.add(found->entries);
        }
        document::MovedSearch search;
        {
            // The inner scope ends the wait cursor before a message box or dialog opens.
            const CWaitCursor wait;
            search = document::findMovedFiles(m_list.store(), index);
        }
        // What could not be read is told before the result, even when nothing turns out to be
        // missing, and in one box for all folders.
        if (!unread.isEmpty()) {
            MessageBox(unread.join(QStringLiteral("\n\n")), caption);
        }
        if (search.missing == 0) {
            MessageBox(QStringLiteral("No entry is missing: every file is where its entry says."),
                       caption, MB_OK | MB_ICONINFORMATION);
            return;
        }
        // Read before the list is assigned, so that the same row can be selected again after each
        // step.
        const int selected = m_list.currentSelection();
        if (!search.sure.empty()) {
            // The doubtful rows were numbered before this step and are used after it, so withPaths
            // has to leave every entry in its row.
            ListStep step(m_list, tr("Find Moved Files"));
            m_list.assign(document::withPaths(m_list.store(), search.sure));
            m_list.select(selected);
        }
        std::size_t chosen = 0;
        if (!search.doubtful.empty()) {
            // All the values go in through one arg call, which does not look for placeholders
            // inside the text it inserts. One doubtful entry reads "1 more may be", three read "3
            // more, each, may be".
            const QString summary =
                QStringLiteral(
                    "%1 of %2 found again and changed.\n%3 may be one of the files "
                    "below:\naccept the one chosen, pick another, or skip.")
                    .arg(
                        number(search.sure.size()), missingEntries(search.missing),
                        search.doubtful.size() == 1
                            ? QStringLiteral("1 more")
                            : QStringLiteral("%1 more, each,").arg(number(search.doubtful.size())));
            // Opened after the first step, so the dialog shows the store as that step left it. It
            // keeps a reference to the store, which must stay in place while it runs.
            CMovedChoicesDlg choices(m_list.store(), search.doubtful, summary, this);
            if (choices.DoModal() == IDOK) {
                const std::vector<document::Relink> accepted = choices.accepted();
                // OK with nothing accepted makes no step, and chosen stays 0.
                if (!accepted.empty()) {
                    ListStep step(m_list, tr("Relink Chosen Files"));
                    m_list.assign(document::withPaths(m_list.store(), accepted));
                    m_list.select(selected);
                    chosen = accepted.size();
                }
            }
        }
        // Unsigned, so this relies on the sure and chosen entries both being part of the missing
        // ones. With 10 missing, 6 sure and 2 chosen, it is 2, and the status reads "8 of 10
        // missing entries found again (2 chosen); 2 still missing."
        const std::size_t left = search.missing - search.sure.size() - chosen;
        showStatus(
            QStringLiteral("%1 of %2 found again%3; %4 still missing.")
                .arg(number(search.sure.size() + chosen), missingEntries(search.missing),
                     chosen > 0 ? QStringLiteral(" (%1 chosen)").arg(number(chosen)) : QString(),
                     number(left)));
    } catch (const std::bad_alloc&) {
        MessageBox(QString::fromUtf8(document::kNoMemoryReason.data(),
                                     static_cast<qsizetype>(document::kNoMemoryReason.size())) +
                       QLatin1Char('.'),
                   QStringLiteral("Error"));
    }
}

// The dialog hands back a compiled rewriter and the rows to use it on, where no rows means every
// row. The rewrite is then run afresh on the store, not taken from the rows the preview showed.
void CMainDlg::OnRewritePaths() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to rewrite!"), QStringLiteral("Error"));
        return;
    }
    const int selected = m_list.currentSelection();
    CRewritePathsDlg dlg(m_list.store(), selected, this);
    if (dlg.DoModal() != IDOK || !dlg.m_rewriter) {
        return;
    }
    try {
        const CWaitCursor wait;
        // The same call that fills the dialog's preview, with 0 rows asked for because only the
        // count is wanted.
        const std::size_t rewritten =
            document::previewRewrite(m_list.store(), dlg.m_rows, *dlg.m_rewriter, 0).rewritten;
        // Leaves before a step is begun, so a rewrite that changes nothing adds none.
        if (rewritten == 0) {
            showStatus(QStringLiteral("No path was rewritten."));
            return;
        }
        // The new store is complete before the step begins. If memory runs out while it is built,
        // the list is unchanged and no step was started.
        EntryStore changed = document::rewritePaths(m_list.store(), dlg.m_rows, *dlg.m_rewriter);
        ListStep step(m_list, tr("Rewrite Paths"));
        m_list.assign(std::move(changed));
        m_list.select(selected);
        showStatus(QStringLiteral("%1 rewritten.")
                       .arg(rewritten == 1 ? QStringLiteral("1 path")
                                           : QStringLiteral("%1 paths").arg(number(rewritten))));
    } catch (const std::bad_alloc&) {
        MessageBox(QString::fromUtf8(document::kNoMemoryReason.data(),
                                     static_cast<qsizetype>(document::kNoMemoryReason.size())) +
                       QLatin1Char('.'),
                   QStringLiteral("Error"));
    }
}

// The groups are found once, and the same result serves the dialog, the removal and the count in
// the status line, so the three agree.
void CMainDlg::OnRemoveDuplicates() {
    try {
        document::Duplicates duplicates;
        {
            const CWaitCursor wait;
            duplicates = document::findDuplicates(m_list.store());
        }
        if (duplicates.groups.empty()) {
            MessageBox(QStringLiteral("No two entries name the same file."),
                       QStringLiteral("Remove Duplicates"), MB_OK | MB_ICONINFORMATION);
            return;
        }
        // The dialog refers to the store and to duplicates without copying them; both stay
        // unchanged until it has closed.
        CRemoveDuplicatesDlg dlg(m_list.store(), duplicates, this);
        if (dlg.DoModal() != IDOK) {
            return;
        }
        // Built in full from the old store before assign replaces it.
        EntryStore kept = document::withoutDuplicates(m_list.store(), duplicates);
        ListStep step(m_list, tr("Remove Duplicates"));
        m_list.assign(std::move(kept));
        showStatus(QStringLiteral("%1 removed.").arg(entries(duplicates.removed)));
    } catch (const std::bad_alloc&) {
        // The reason is passed with its length because it is held as data and size, and the full
        // stop is added here.
        MessageBox(QString::fromUtf8(document::kNoMemoryReason.data(),
                                     static_cast<qsizetype>(document::kNoMemoryReason.size())) +
                       QLatin1Char('.'),
                   QStringLiteral("Error"));
    }
}

}  // namespace vorlacue

// Titles from Tags: the titles of entries made again from their files' tags, as one step.
#include <numeric>
#include <vector>

#include "app/main_dlg.h"
#include "import/tag_titles.h"
#include "toolkit/wait_cursor.h"

namespace vorlacue {

void CMainDlg::OnTitlesFromTags() {
    if (m_list.count() <= 0) {
        MessageBox(QStringLiteral("No items to title!"), QStringLiteral("Error"));
        return;
    }
    // The selection, or the whole list when nothing is selected.
    const int s = m_list.currentSelection();
    std::vector<std::size_t> rows;
    // A negative selection means none. With row 3 selected rows is {3}; with none selected in a
    // list of three it is {0, 1, 2}.
    if (s >= 0) {
        rows.push_back(static_cast<std::size_t>(s));
    } else {
        rows.resize(static_cast<std::size_t>(m_list.count()));
        std::iota(rows.begin(), rows.end(), std::size_t{0});
    }
    titlesFromTagsOf(rows);
}

void CMainDlg::titlesFromTagsOf(std::span<const std::size_t> rows) {
    const QString caption = QStringLiteral("Titles from Tags");
    std::optional<TaggedEntries> tagged;
    {
        // The inner block ends the wait cursor as soon as the tags are read, before the list is
        // changed.
        const CWaitCursor wait;
        tagged = titlesFromTags(this, caption, m_list.store(), rows);
    }
    // Without a result the list and the status line both stay as they were.
    if (!tagged) {
        return;
    }
    const auto count = [](std::size_t n) {
        return n == 1 ? QStringLiteral("1 entry")
                      : QStringLiteral("%1 entries").arg(static_cast<qulonglong>(n));
    };
    QString status = tagged->retitled == 0
                         ? QStringLiteral("No title changed.")
                         : QStringLiteral("%1 retitled.").arg(count(tagged->retitled));
    // With three retitled and one unread, the status reads "3 entries retitled. 1 entry kept its
    // title: no audio file could be read there."
    if (tagged->unread > 0) {
        status += QStringLiteral(" %1 kept %2 title: no audio file could be read there.")
                      .arg(count(tagged->unread),
                           tagged->unread == 1 ? QStringLiteral("its") : QStringLiteral("their"));
    }
    // No step is made when no title changed. Otherwise the selection is read before the entries
    // are replaced and set again afterwards, while step is still in scope.
    if (tagged->retitled > 0) {
        const int selected = m_list.currentSelection();
        ListStep step(m_list, tr("Titles from Tags"));
        m_list.assign(std::move(tagged->entries));
        m_list.select(selected);
    }
    showStatus(status);
}

}  // namespace vorlacue

/*
 * Reads the tags of the chosen entries' files on a separate thread, then builds a new list in
 * which those entries carry titles made from the tags. The calling thread waits in a nested event
 * loop, where a timer shows progress and Cancel sets a flag that the reader checks between pieces.
 * The tags are touched by the reader alone until it is joined; only then are they matched to the
 * rows by position. The settings functions supply the template used for this.
 */
#include "import/tag_titles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "playlist/entry.h"
#include "sys/file_path.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

constexpr auto kTitlesFromTagsKey = "import/titlesFromTags";
constexpr auto kTitleTemplateKey = "tags/titleTemplate";

// Small enough that Cancel is answered at once, large enough to keep every thread busy.
constexpr std::size_t kFilesAPiece = 256;
constexpr int kUpdateEveryMs = 100;

// What the reading thread shares with the window's.
struct Reading {
    std::vector<std::string> paths;
    // One element for each path, in the same order; shorter than paths when the reading was
    // cancelled.
    std::vector<FileTags> tags;
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancelled{false};
};

void readAll(Reading& reading) {
    TagCache cache;
    std::string reason;
    // Without its folder the cache only lasts this run: the titles come all the same.
    const bool kept = cache.load(reason);
    reading.tags.reserve(reading.paths.size());
    for (std::size_t first = 0; first < reading.paths.size(); first += kFilesAPiece) {
        if (reading.cancelled.load(std::memory_order_relaxed)) {
            break;
        }
        // 600 paths are read as 0 to 255, 256 to 511 and 512 to 599; done then stands at 256, 512
        // and 600.
        const std::size_t end = std::min(reading.paths.size(), first + kFilesAPiece);
        const std::vector<std::string> piece(reading.paths.begin() + first,
                                             reading.paths.begin() + end);
        for (FileTags& tags : cache.tagsOf(piece)) {
            reading.tags.push_back(std::move(tags));
        }
        // Relaxed order is enough, since the count is only displayed; the tags themselves are
        // handed over by the join.
        reading.done.store(end, std::memory_order_relaxed);
    }
    if (kept) {
        // Even a cancelled reading keeps what it read for the next time.
        cache.save(reason);
    }
}

}  // namespace

bool titlesFromTagsOnImport() {
    return QSettings().value(QLatin1String(kTitlesFromTagsKey), false).toBool();
}

void setTitlesFromTagsOnImport(bool on) {
    QSettings().setValue(QLatin1String(kTitlesFromTagsKey), on);
}

QString titleTemplate() {
    const QString templ = QSettings().value(QLatin1String(kTitleTemplateKey)).toString();
    // An empty template counts as none, so storing an empty one brings the default back.
    return templ.isEmpty() ? toQString(kDefaultTitleTemplate) : templ;
}

void setTitleTemplate(const QString& templ) {
    QSettings().setValue(QLatin1String(kTitleTemplateKey), templ);
}

std::optional<TaggedEntries> titlesFromTags(QWidget* owner, const QString& caption,
                                            const EntryStore& entries,
                                            std::span<const std::size_t> rows,
                                            std::chrono::milliseconds showAfter) {
    auto reading = std::make_shared<Reading>();
    reading->paths.reserve(rows.size());
    for (const std::size_t row : rows) {
        reading->paths.push_back(
            FilePath::fromText(std::u16string(splitEntry(entries.at(row)).path)).bytes());
    }

    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    std::thread reader([reading, waiting] {
        readAll(*reading);
        // The quit is queued to the application's thread rather than called here. If the reader
        // ends before loop.exec() begins, the call waits in the queue and still ends the loop,
        // whereas a direct quit would be lost.
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (waiting) {
                    waiting->quit();
                }
            },
            Qt::QueuedConnection);
    });

    std::unique_ptr<QProgressDialog> progress;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const auto done = static_cast<int>(reading->done.load(std::memory_order_relaxed));
        if (!progress && clock.elapsed() >= showAfter.count()) {
            progress = std::make_unique<QProgressDialog>(owner);
            progress->setWindowTitle(caption);
            progress->setWindowModality(Qt::WindowModal);
            progress->setCancelButtonText(QStringLiteral("Cancel"));
            progress->setRange(0, static_cast<int>(rows.size()));
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setMinimumDuration(0);
            // Cancel does not leave the loop: it runs on until the reader has finished its current
            // piece, saved the cache and posted the quit.
            QObject::connect(progress.get(), &QProgressDialog::canceled, &loop,
                             [&] { reading->cancelled.store(true, std::memory_order_relaxed); });
            progress->show();
        }
        if (progress) {
            progress->setLabelText(
                QStringLiteral("Reading the tags of %1 of %2 files").arg(done).arg(rows.size()));
            progress->setValue(done);
        }
    });
    tick.start(kUpdateEveryMs);
    // Other events are handled while this waits, and entries and rows are read again afterwards,
    // so both must stay unchanged until the function returns.
    loop.exec();
    reader.join();
    tick.stop();
    progress.reset();
    // A Cancel that comes after the last piece still drops the result, even though every tag was
    // read.
    if (reading->cancelled.load() || reading->tags.size() != rows.size()) {
        return std::nullopt;
    }

    TaggedEntries result;
    // Copied, because the QString behind the view is gone at the end of this statement.
    const std::u16string templ(toU16View(titleTemplate()));
    std::vector<std::pair<std::size_t, std::u16string>> changed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FileTags& tags = reading->tags[i];
        // A file with a known length but no tags is not unread: it goes on to the template, which
        // falls back on the file's name.
        if (tags.durationMs < 0 && tags.artist.empty() && tags.title.empty() &&
            tags.album.empty()) {
            ++result.unread;
            continue;
        }
        const EntryParts parts = splitEntry(entries.at(rows[i]));
        const std::u16string title = titleFromTemplate(templ, tags, titleFromFileName(parts.path));
        if (title != parts.title) {
            changed.emplace_back(rows[i], makeEntry(title, parts.path));
        }
    }
    result.retitled = changed.size();
    // Built afresh in one pass: an entry replaced in the middle of a long list, one at a
    // time, would move everything after it each time.
    std::sort(changed.begin(), changed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto next = changed.begin();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        if (next != changed.end() && next->first == row) {
            result.entries.push_back(next->second);
            // Rows may come unsorted and more than once. With changed rows 2, 2 and 5, the second
            // 2 must be passed over here; left in place, it would never equal a later row and the
            // change to row 5 would be missed.
            while (next != changed.end() && next->first == row) {
                ++next;
            }
        } else {
            result.entries.push_back(entries.at(row));
        }
    }
    return result;
}

}  // namespace vorlacue

/*
 * Filters a widget's drag events and hands the paths of dropped files to a callback. Hovering and
 * dropping are judged by the same path extraction, so a drag is accepted only while it would yield
 * at least one path. The filter is a child of the widget it watches and is destroyed with it.
 */
#include "toolkit/file_drop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace vorlacue {

std::vector<std::string> droppedFiles(const QMimeData& data) {
    std::vector<std::string> paths;
    if (!data.hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data.urls()) {
        const QString host = url.host();
        if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost"))) {
            continue;
        }
        // QUrl keeps bytes that are not valid UTF-8 percent-encoded; decoding them ourselves
        // gives the name's bytes, where toLocalFile() would give replacement characters.
        const QByteArray bytes =
            QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty()) {
            paths.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return paths;
}

CFileDropTarget::CFileDropTarget(QWidget* widget, Handler dropped)
    : QObject(widget), m_dropped(std::move(dropped)) {
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool CFileDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() != nullptr && !droppedFiles(*drag->mimeData()).empty()) {
                // Files are always taken as a copy: the file manager must not delete them.
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // True even for a refused drag: the widget's own drag handling must not run and change
            // the answer.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> paths;
            if (drop->mimeData() != nullptr) {
                paths = droppedFiles(*drop->mimeData());
            }
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The lambda owns the paths, since the event and its data may be gone when it runs.
            // With this as context, the call is dropped if the target is destroyed first.
            QTimer::singleShot(0, this, [this, paths = std::move(paths)] { m_dropped(paths); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace vorlacue

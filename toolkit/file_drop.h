// Files dropped on a control from a file manager.
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace vorlacue {

// The local files a drag carries (file: URLs of a text/uri-list), each path as its bytes.
// The bytes come from the URL's percent-encoding, so a name that is not valid UTF-8 keeps
// them. Other addresses (the web, files on another host) are left out.
std::vector<std::string> droppedFiles(const QMimeData& data);

// Lets a widget take drops of local files. The paths reach the handler once the drop is
// over, so a question or a long import it starts does not hold up the file manager the
// files came from.
class CFileDropTarget final : public QObject {
public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;

    // For an item view, widget is its viewport, which receives the drag's events.
    CFileDropTarget(QWidget* widget, Handler dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler m_dropped;
};

}  // namespace vorlacue

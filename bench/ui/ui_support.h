// What the window benchmarks share beside bench_support.h: settings of their own, the window
// sizes edits are measured at, waiting until the window is at rest, timing until painted,
// and finding a folder in a tree.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QWidget>
#include <initializer_list>
#include <memory>
#include <vector>

#include "../bench_support.h"

namespace bench {

// Points XDG_CONFIG_HOME (and XDG_RUNTIME_DIR when unset) at fresh folders for the rest of
// the process, before the application starts: every run starts from default settings, as a
// first start does, never from a size or a folder another run left behind.
inline void freshSettings() {
    static std::unique_ptr<QTemporaryDir> config;
    static std::unique_ptr<QTemporaryDir> runtime;
    config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config->path()));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

// The window sizes edits are measured at: as the window first opens (an empty size), and two
// a user may give it.
struct WindowSize {
    const char* name;
    QSize size;
};
inline const std::vector<WindowSize>& windowSizes() {
    static const std::vector<WindowSize> sizes = {
        {"default", QSize()}, {"800x600", QSize(800, 600)}, {"1400x1000", QSize(1400, 1000)}};
    return sizes;
}

inline double ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Delivers what the event loop holds for now (queued calls, posted updates and the paints
// they ask for, window-system events, due timers), round after round, until a round delivers
// nothing, so that work a step set going is not counted in the next step's time.
inline void settle() {
    class EventCount : public QObject {
    public:
        EventCount() { QCoreApplication::instance()->installEventFilter(this); }
        long count = 0;

    protected:
        bool eventFilter(QObject*, QEvent*) override {
            ++count;
            return false;
        }
    };
    const EventCount events;
    for (int round = 0; round < 100000; ++round) {
        const long before = events.count;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (events.count == before) {
            return;
        }
    }
}

// Notes each paint of a widget (a view's viewport, usually), or of any of several: an edit
// that changes no row on screen still repaints the scroll bar.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    PaintWatch(std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets) {
            widget->installEventFilter(this);
        }
    }
    void arm() { m_painted = false; }
    // Processes events until the next paint is done; false if none came within five seconds.
    bool wait() {
        QElapsedTimer limit;
        limit.start();
        while (!m_painted && limit.elapsed() < 5000) {
            QApplication::processEvents();
        }
        return m_painted;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            m_painted = true;
        }
        return false;
    }

private:
    bool m_painted = false;
};

// The item named name under parent (the top level when parent is null), or null.
inline QTreeWidgetItem* childNamed(QTreeWidget& tree, QTreeWidgetItem* parent,
                                   const QString& name) {
    const int n = parent ? parent->childCount() : tree.topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem* item = parent ? parent->child(i) : tree.topLevelItem(i);
        if (item->text(0) == name) {
            return item;
        }
    }
    return nullptr;
}

}  // namespace bench

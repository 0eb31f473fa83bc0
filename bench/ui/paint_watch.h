// Timing "until painted": the benchmarks stop their clocks when the view's next paint is done.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Notes each paint of a widget (a view's viewport, usually).
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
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

/*
 * Runs a file save on a worker thread while the calling thread sits in a nested event loop, so the
 * window goes on painting. The worker's notices that it waits for a lock cross over as queued
 * calls, which start or stop two timers. Those put up a message box and later add a button to it,
 * and the user's answer goes back through the LockWait both threads share. An event filter on the
 * application holds back input meanwhile. The worker's last call ends the loop, and the result is
 * read after the join.
 */
#include "app/save_wait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "toolkit/dialog.h"
#include "toolkit/wait_cursor.h"

namespace vorlacue {

namespace {

// Holds off input to every window but the lock box while a save runs, as a modal box would,
// since the save reads what the window holds; a close of the window is kept for later.
class InputHold final : public QObject {
public:
    // Installed on the application object, the filter sees events before the objects they are
    // meant for, whichever window those belong to.
    explicit InputHold(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    void allow(QWidget* box) { m_box = box; }
    bool closeAsked() const { return m_closeAsked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                if (watched != m_window) {
                    return false;
                }
                m_closeAsked = true;
                event->ignore();
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                if (inBox(watched)) {
                    return false;
                }
                event->ignore();
                return true;
            // Paint, timer and queued-call events pass, so the window stays drawn and the worker's
            // notices still arrive.
            default:
                return false;
        }
    }

private:
    bool inBox(const QObject* object) const {
        if (m_box == nullptr) {
            return false;
        }
        // Input from the platform reaches a window's QWindow before its widgets. That object is no
        // child of the box, so the walk up the parents below would miss it.
        if (object == m_box->windowHandle()) {
            return true;
        }
        for (; object != nullptr; object = object->parent()) {
            if (object == m_box) {
                return true;
            }
        }
        return false;
    }

    QWidget* const m_window;
    // Turns null by itself when the box is destroyed; inBox then answers false for everything.
    QPointer<QWidget> m_box;
    bool m_closeAsked = false;
};

}  // namespace

// Must run on the GUI thread, since it creates widgets and handles their events.
SaveEnd replaceFileWhileWaiting(QWidget* owner, const FilePath& path, const QString& shownName,
                                const QString& verb,
                                const std::function<bool(const FileWriter&)>& content,
                                std::string& reason) {
    const CWaitCursor waitCursor;
    QWidget* const window = owner->window();
    InputHold hold(window);
    LockWait wait;
    // What the saving thread asks of this one arrives here, and goes with it.
    QObject context;
    QEventLoop loop;
    QTimer showBox;
    QTimer offerAnyway;
    // Not a coarse timer, which may fire a twentieth early.
    showBox.setTimerType(Qt::PreciseTimer);
    offerAnyway.setTimerType(Qt::PreciseTimer);
    showBox.setSingleShot(true);
    showBox.setInterval(kShowLockBoxAfter);
    offerAnyway.setSingleShot(true);
    offerAnyway.setInterval(kOfferSaveAnywayAfter);
    std::unique_ptr<QMessageBox> box;
    QPushButton* anyway = nullptr;

    const QString locked =
        QStringLiteral(
            "The file %1 is locked by another program.\nVorlacue waits until that "
            "program lets it go, then saves.")
            .arg(shownName);
    // Builds the box on first use and shows the same one again if the save has to wait a second
    // time.
    const auto showTheBox = [&] {
        if (!box) {
            box = std::make_unique<QMessageBox>(QMessageBox::Information, verb, QString(),
                                                QMessageBox::Cancel, owner);
            setMessageText(*box, locked);
            box->setWindowModality(Qt::WindowModal);
            hold.allow(box.get());
            // Any end but the anyway button, such as Cancel or Escape, cancels the save. The
            // button is captured by reference because it does not exist yet when this is
            // connected.
            QObject::connect(box.get(), &QDialog::finished, &context, [&] {
                if (anyway != nullptr && box->clickedButton() == anyway) {
                    wait.saveWithoutLock();
                } else {
                    wait.cancel();
                }
            });
        }
        // An arrow beside the busy sign: the window is busy, the box is not.
        QApplication::changeOverrideCursor(Qt::BusyCursor);
        // show() returns at once, unlike exec(), so the one loop below serves the box and the
        // worker's notices alike.
        box->show();
    };
    QObject::connect(&showBox, &QTimer::timeout, &context, showTheBox);
    QObject::connect(&offerAnyway, &QTimer::timeout, &context, [&] {
        if (!box || !box->isVisible()) {
            showTheBox();
        }
        // Added once and then kept: if the save waits again, the box comes up with the button
        // already there.
        if (anyway == nullptr) {
            anyway = box->addButton(verb + QStringLiteral(" anyway"), QMessageBox::AcceptRole);
            // Enter still waits: saving anyway is a choice made by pointing at it.
            box->setDefaultButton(QMessageBox::Cancel);
            // arg() applies to the second literal alone, before the texts are joined, so a %1
            // within the file's name is left as it is.
            setMessageText(
                *box,
                locked + QStringLiteral("\n\n%1 anyway replaces the file now, without waiting. "
                                        "The file is never left half written, but if the other "
                                        "program is changing it too, whichever of the two "
                                        "writes last wins and the other's changes are lost.")
                             .arg(verb));
        }
    });
    // Called on the saving thread, so it touches no widget or timer itself but queues the work to
    // context's thread. The flag is captured by value because the call that passed it has returned
    // by the time the queued part runs.
    wait.onWaiting = [&](bool waiting) {
        QMetaObject::invokeMethod(
            &context,
            [&, waiting] {
                if (waiting) {
                    // A lock released after 300 ms stops both timers before the 500 ms one fires,
                    // and no box appears.
                    showBox.start();
                    offerAnyway.start();
                    return;
                }
                showBox.stop();
                offerAnyway.stop();
                if (box && box->isVisible()) {
                    // hide() does not emit finished, so taking the box down here does not count as
                    // a cancel.
                    box->hide();
                    QApplication::changeOverrideCursor(Qt::WaitCursor);
                }
            },
            Qt::QueuedConnection);
    };

    // Written by the worker and read here only after join(), which orders the two; it needs no
    // lock.
    bool saved = false;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                // An exception that leaves a thread's function ends the program, so running out of
                // memory is turned into a failed save with a reason.
                saved = replaceFileSafely(path, content, wait, reason);
            } catch (const std::bad_alloc&) {
                reason = "There is not enough memory to write it";
            }
            // Queued rather than called directly: a quit() that came before exec() would be lost,
            // while a queued one waits for the loop to start. It also comes after the waiting
            // notices queued earlier.
            QMetaObject::invokeMethod(
                &context, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had (a limit on processes): the save runs here, with the wait it has
        // without a window to answer it.
        return replaceFileSafely(path, content, reason) ? SaveEnd::Saved : SaveEnd::Failed;
    }
    loop.exec();
    worker.join();
    if (box) {
        box->hide();
    }
    if (hold.closeAsked()) {
        // Runs from a later turn of the event loop, when this function has returned and hold is
        // gone; closing now would only be caught by the filter again. With window as context, the
        // call is dropped if the window is destroyed first.
        QTimer::singleShot(0, window, [window] { window->close(); });
    }
    // Tested before the cancel, so a Cancel that came too late to stop the replacement still
    // reports Saved.
    if (saved) {
        return SaveEnd::Saved;
    }
    return wait.cancelled() ? SaveEnd::Cancelled : SaveEnd::Failed;
}

}  // namespace vorlacue

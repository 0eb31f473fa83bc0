// Driving modal dialogs from a test: the test's steps run inside the modal run, and watchers
// answer the dialogs the steps open.
#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QDialog;
class QMessageBox;
class QWidget;

namespace vorlacue {
class CDialog;
class CMainDlg;
}  // namespace vorlacue
using vorlacue::CDialog;

// The text a message box shows, as the user reads it: plain, its lines apart, without the
// invisible marks that set a path apart from the sentence around it.
QString shownText(const QMessageBox& box);

// Turns every warning from the layer or Qt into a failure of the running test, with the
// message; messages still reach stderr as usual.
void failTestsOnWarnings();

// While it lives, warnings that contain text are expected instead of failing the test; the
// test fails if none came.
class ExpectWarning {
public:
    explicit ExpectWarning(std::string text);
    ~ExpectWarning();
    ExpectWarning(const ExpectWarning&) = delete;
    ExpectWarning& operator=(const ExpectWarning&) = delete;

    bool takes(const QString& message);

private:
    std::string m_text;
    int m_seen = 0;
};

// Code that does not match its dialog's template: a checked build stops with the warning, an
// unchecked one warns, carries on, and the statement checks what the layer returned.
#ifdef QT_NO_DEBUG
#define EXPECT_MISMATCH(statement, warning)    \
    do {                                       \
        const ExpectWarning expected(warning); \
        statement;                             \
    } while (false)
#else
#define EXPECT_MISMATCH(statement, warning) EXPECT_DEATH(statement, warning)
#endif

// What DoModal returns when the steps left the dialog open and the helper had to end it.
inline constexpr int kLeftOpen = -100;

// Runs the dialog modally; once it is shown, runs steps, then ends the run if the steps did
// not. Returns DoModal's result.
int runModal(CDialog& dialog, const std::function<void()>& steps);

// Watches, while it lives, for dialogs of one class (any class with Q_OBJECT: QMessageBox,
// QFileDialog, QProgressDialog, a program dialog such as CEditEntryDlg). Each time one is
// shown it is handed to answer once its own event loop runs, and ended with close if the
// answer left it open, so no test can hang on one. Nothing polls: the watcher hears the
// dialog being shown.
class DialogWatcher : public QObject {
public:
    DialogWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer,
                  std::function<void(QDialog&)> close);
    ~DialogWatcher() override;
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;
    int seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answer(QDialog& dialog);

    const QMetaObject& m_kind;
    std::function<void(QDialog&)> m_answer;
    std::function<void(QDialog&)> m_close;
    int m_seen = 0;
};

// Message boxes, each closed with its OK button after the answer (or closed anyway).
class MessageBoxWatcher : public DialogWatcher {
public:
    explicit MessageBoxWatcher(std::function<void(QMessageBox&)> answer = {});
};

// Modal dialogs of one class, each one still open after the answer ended with kLeftOpen.
class ModalWatcher : public DialogWatcher {
public:
    ModalWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer);
};

// The item texts of a list view, top to bottom, as the model gives them for display.
std::vector<std::u16string> itemTexts(const QAbstractItemView& view);
// Clicks the item in the view, as the user would.
void clickItem(QAbstractItemView& view, int row);
// Clicks the button with that control number.
void clickControl(CDialog& dialog, int id);
// Replaces the text of an edit control by typing.
void typeInto(CDialog& dialog, int id, const QString& text);

// The main window's list as the user meets it: its view; the entries the view's model shows,
// each whole, where a row draws a long one shortened.
QAbstractItemView& listViewOf(CDialog& dlg);
std::vector<std::u16string> shownEntries(CDialog& dlg);
// The row the list has selected, -1 for none.
int selectedRow(CDialog& dlg);
// Makes row the current and selected one, as the arrow keys would, without the focus or the
// scrolling a click brings.
void pickRow(CDialog& dlg, int row);
// An entry added as the user adds one: its title and path typed in, then Add.
void addEntry(CDialog& dlg, const QString& title, const QString& path);
// Entries given as "TITLE\tPATH", each added as above: one Add step each, in this order.
void addEntries(CDialog& dlg, const std::vector<std::u16string>& entries);
// Entries given as "TITLE\tPATH" written to a playlist file in folder and loaded, as Open
// would: one step, and the list sorted as Load sorts. Paths must need no escaping in a URL.
bool loadEntries(vorlacue::CMainDlg& dlg, const std::string& folder,
                 const std::vector<std::u16string>& entries);

// Delivers everything the event loop holds for now (queued calls, posted updates and the
// paints they ask for, window-system events, timers that are due), round after round, until
// a round delivers nothing: what a step set in motion has happened, however slow the
// machine. Work a timer puts off to later is not waited for. False when the rounds never
// came to rest: something keeps posting.
bool deliverPendingEvents();

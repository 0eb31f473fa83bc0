// Driving modal dialogs from a test: the test's steps run from a timer inside the modal run.
#pragma once

#include <QAbstractItemView>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class CDialog;
class QDialog;
class QMessageBox;
class QWidget;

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

// Watches for message boxes while it lives; each one that appears is handed to answer and
// then closed with its OK button (or closed anyway, so no test can hang on one).
class MessageBoxWatcher {
public:
    explicit MessageBoxWatcher(std::function<void(QMessageBox&)> answer = {});
    ~MessageBoxWatcher();
    int seen() const { return m_seen; }

private:
    void poll();

    std::function<void(QMessageBox&)> m_answer;
    int m_seen = 0;
    class QTimer* m_timer;
};

// Watches for modal dialogs of one class while it lives (any class with Q_OBJECT: a program
// dialog such as CEditEntryDlg, or QProgressDialog). Each one that appears is handed to answer,
// which ends it as the user would; one that is still open afterwards is ended with kLeftOpen,
// so no test can hang on it.
class ModalWatcher {
public:
    ModalWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer);
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;
    int seen() const { return m_seen; }

private:
    void poll();

    const QMetaObject& m_kind;
    std::function<void(QDialog&)> m_answer;
    int m_seen = 0;
    bool m_answering = false;
    class QTimer* m_timer;
};

// The item texts of a list view, top to bottom, as the model gives them for display.
std::vector<std::u16string> itemTexts(const QAbstractItemView& view);
// Clicks the item in the view, as the user would.
void clickItem(QAbstractItemView& view, int row);
// Clicks the button with that control number.
void clickControl(CDialog& dialog, int id);
// Replaces the text of an edit control by typing.
void typeInto(CDialog& dialog, int id, const QString& text);

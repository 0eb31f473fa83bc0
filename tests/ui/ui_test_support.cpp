/*
 * Lets tests drive real dialogs and windows through Qt events and read back what they show. Once
 * the message handler is installed, it prints each Qt message and turns warnings into test
 * failures, unless a living ExpectWarning claims them through a shared list. Modal dialogs block
 * their caller, so steps and answers are queued as zero-delay timers that fire inside the dialog's
 * own event loop. The remaining helpers find controls by number, click or type into them, and read
 * the list's model. QApplication must exist before a watcher or event counter is made, since both
 * install filters on it.
 */
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <cstdio>

#include <fstream>

#include "app/list_box/list_box.h"
#include "app/main_dlg.h"
#include "res/resource.h"
#include "toolkit/dialog.h"

namespace {

// Borrowed pointers in order of construction: the constructor adds an expectation and the
// destructor removes it.
std::vector<ExpectWarning*> g_expectedWarnings;

void failOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    // The offscreen platform cannot pass a window's size limits on to a window system, and
    // says so whenever a message box fixes its size after it appeared. It means nothing
    // where there is no window system.
    if (message == QLatin1String("This plugin does not support propagateSizeHints()")) {
        // This returns before the expectations are asked, so an ExpectWarning for this text would
        // never count it.
        return;
    }
    // Fatal messages skip the expectations, so none can excuse one.
    if (type != QtFatalMsg) {
        for (ExpectWarning* expected : g_expectedWarnings) {
            // The first match takes the message alone. With two living expectations for the same
            // text, one warning raises only the older one's count, and the newer one still fails
            // as unseen.
            if (expected->takes(message)) {
                return;
            }
        }
    }
    const char* category = context.category != nullptr ? context.category : "default";
    ADD_FAILURE() << "Qt warning (" << category << "): " << text.constData();
}

}  // namespace

QString shownText(const QMessageBox& box) {
    QString text = box.textFormat() == Qt::RichText
                       ? QTextDocumentFragment::fromHtml(box.text()).toPlainText()
                       : box.text();
    // U+2068 and U+2069 are the Unicode marks that open and close a directional isolate. Left in,
    // they would break comparisons with plainly typed text.
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}

void failTestsOnWarnings() {
    qInstallMessageHandler(failOnWarning);
}

ExpectWarning::ExpectWarning(std::string text) : m_text(std::move(text)) {
    g_expectedWarnings.push_back(this);
}

ExpectWarning::~ExpectWarning() {
    // Unregistered before the check, so that the handler cannot reach a dying object through the
    // list.
    std::erase(g_expectedWarnings, this);
    EXPECT_GT(m_seen, 0) << "no warning said \"" << m_text << '"';
}

bool ExpectWarning::takes(const QString& message) {
    if (!message.contains(QString::fromStdString(m_text))) {
        return false;
    }
    ++m_seen;
    return true;
}

int runModal(CDialog& dialog, const std::function<void()>& steps) {
    // Queued before DoModal blocks and run by its loop. Capturing steps by reference works because
    // this function is still waiting in DoModal at that point.
    QTimer::singleShot(0, &dialog, [&dialog, &steps] {
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            ADD_FAILURE() << "the dialog never appeared";
        } else {
            steps();
        }
        // Steps that closed the dialog have already set its result; calling done again would
        // replace it with kLeftOpen.
        if (dialog.isVisible()) {
            dialog.done(kLeftOpen);
        }
    });
    return dialog.DoModal();
}

DialogWatcher::DialogWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer,
                             std::function<void(QDialog&)> close)
    : m_kind(kind), m_answer(std::move(answer)), m_close(std::move(close)) {
    // A filter on the application sees events for other objects too, so dialogs need not be known
    // in advance.
    QApplication::instance()->installEventFilter(this);
}

DialogWatcher::~DialogWatcher() {
    QApplication::instance()->removeEventFilter(this);
}

bool DialogWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // Subclasses of the kind match as well; a dialog embedded in another widget is not a
        // window and is passed over.
        if (dialog != nullptr && dialog->isWindow() && dialog->metaObject()->inherits(&m_kind)) {
            // Counted on showing, so a dialog that closes before its answer runs still counts, and
            // one shown twice counts twice.
            ++m_seen;
            // Answered from the dialog's own loop, once that runs; a dialog gone by then
            // takes its answer with it.
            QTimer::singleShot(0, dialog, [this, dialog] { answer(*dialog); });
        }
    }
    return false;
}

void DialogWatcher::answer(QDialog& dialog) {
    if (!dialog.isVisible()) {
        return;
    }
    if (!QTest::qWaitForWindowExposed(&dialog)) {
        ADD_FAILURE() << "the dialog never appeared";
    } else if (m_answer) {
        m_answer(dialog);
    }
    // Also reached when the dialog was never exposed, so it is closed even then.
    if (dialog.isVisible()) {
        m_close(dialog);
    }
}

MessageBoxWatcher::MessageBoxWatcher(std::function<void(QMessageBox&)> answer)
    : DialogWatcher(
          QMessageBox::staticMetaObject,
          [answer = std::move(answer)](QDialog& dialog) {
              if (answer) {
                  answer(static_cast<QMessageBox&>(dialog));
              }
          },
          [](QDialog& dialog) {
              auto& box = static_cast<QMessageBox&>(dialog);
              // A box without an OK button, such as a Yes/No question, gives null here and is
              // ended with Cancel below.
              if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
                  ok->click();
              }
              if (box.isVisible()) {
                  box.done(QMessageBox::Cancel);
              }
          }) {}

ModalWatcher::ModalWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer)
    : DialogWatcher(kind, std::move(answer), [](QDialog& dialog) { dialog.done(kLeftOpen); }) {}

std::vector<std::u16string> itemTexts(const QAbstractItemView& view) {
    std::vector<std::u16string> texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        texts.push_back(model->index(row, 0).data().toString().toStdU16String());
    }
    return texts;
}

void clickItem(QAbstractItemView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    // An item outside the viewport has its rectangle outside too, and the click would miss it.
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(index).center());
}

void clickControl(CDialog& dialog, int id) {
    auto* button = qobject_cast<QPushButton*>(dialog.GetDlgItem(id));
    // ASSERT leaves only this helper; the caller carries on unless it checks for a fatal failure.
    ASSERT_NE(button, nullptr) << "no push button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeInto(CDialog& dialog, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << "no edit field " << id;
    edit->clear();
    // QTest knows the keys of ASCII only; a letter beyond it comes as the text of a key the
    // layout does not name, as an input method or a foreign layout delivers it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.unicode() < 0x80) {
            QTest::keyClick(edit, static_cast<char>(unit.unicode()));
            continue;
        }
        // A character beyond U+FFFF takes two units and must arrive in one key event: U+1F600 is
        // D83D DE00, so length is 2 and i skips the second half. A high surrogate at the very end
        // goes alone.
        const qsizetype length = unit.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
}

QAbstractItemView& listViewOf(CDialog& dlg) {
    auto* view = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(vorlacue::IDC_LIST));
    if (view == nullptr) {
        ADD_FAILURE() << "the window shows no list";
        // A reference has to be returned and there is no view to refer to, so the run ends here.
        std::abort();
    }
    return *view;
}

std::vector<std::u16string> shownEntries(CDialog& dlg) {
    const auto* model = dynamic_cast<const vorlacue::CEntryListModel*>(listViewOf(dlg).model());
    if (model == nullptr) {
        ADD_FAILURE() << "the list's view shows no entries";
        return {};
    }
    std::vector<std::u16string> entries;
    for (std::size_t row = 0; row < model->store().size(); ++row) {
        entries.emplace_back(model->store().at(row));
    }
    return entries;
}

int selectedRow(CDialog& dlg) {
    const QModelIndexList rows = listViewOf(dlg).selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void pickRow(CDialog& dlg, int row) {
    QAbstractItemView& view = listViewOf(dlg);
    view.setCurrentIndex(view.model()->index(row, 0));
}

void addEntry(CDialog& dlg, const QString& title, const QString& path) {
    typeInto(dlg, vorlacue::IDC_TITLE, title);
    typeInto(dlg, vorlacue::IDC_PATH, path);
    clickControl(dlg, vorlacue::IDC_ADD);
}

void addEntries(CDialog& dlg, const std::vector<std::u16string>& entries) {
    for (const std::u16string& entry : entries) {
        const QString text = QString::fromStdU16String(entry);
        // Splits at the first tab: "a\t/a" has tab 1, giving "a" and "/a". Without a tab the index
        // is -1, and both title and path become the whole text.
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        addEntry(dlg, text.left(tab), text.mid(tab + 1));
    }
}

bool loadEntries(vorlacue::CMainDlg& dlg, const std::string& folder,
                 const std::vector<std::u16string>& entries) {
    QString xml = QStringLiteral("<ASX VERSION=\"3.0\">\n");
    for (const std::u16string& entry : entries) {
        const QString text = QString::fromStdU16String(entry);
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        xml += QStringLiteral("<entry>\n<title>%1</title>\n<ref href=\"file://%2\" />\n</entry>\n")
                   .arg(text.left(tab).toHtmlEscaped(), text.mid(tab + 1).toHtmlEscaped());
    }
    xml += QStringLiteral("</ASX>\n");
    const std::string path = folder + "/loaded.asx";
    const QByteArray bytes = xml.toUtf8();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is loaded. A second call with the same folder overwrites the file.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return dlg.loadPlaylistFile(vorlacue::FilePath::fromBytes(path));
}

namespace {

// Counts every event the application delivers on this thread.
class EventCount : public QObject {
public:
    // Application filters run newest first, so this one counts an event before an older filter can
    // swallow it.
    EventCount() { QCoreApplication::instance()->installEventFilter(this); }
    long count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++m_count;
        return false;
    }

private:
    long m_count = 0;
};

}  // namespace

bool deliverPendingEvents() {
    const EventCount events;
    // The bound turns endless posting into a false result instead of a hang.
    for (int round = 0; round < 100000; ++round) {
        const long before = events.count();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Delivering an event may post another, so only a round that counts nothing proves rest.
        // If the first round delivers 3 events and the second none, the second returns true.
        if (events.count() == before) {
            return true;
        }
    }
    return false;
}

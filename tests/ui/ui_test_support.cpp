#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "toolkit/dialog.h"

namespace {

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
        return;
    }
    if (type != QtFatalMsg) {
        for (ExpectWarning* expected : g_expectedWarnings) {
            if (expected->takes(message)) {
                return;
            }
        }
    }
    const char* category = context.category != nullptr ? context.category : "default";
    ADD_FAILURE() << "Qt warning (" << category << "): " << text.constData();
}

}  // namespace

void failTestsOnWarnings() {
    qInstallMessageHandler(failOnWarning);
}

ExpectWarning::ExpectWarning(std::string text) : m_text(std::move(text)) {
    g_expectedWarnings.push_back(this);
}

ExpectWarning::~ExpectWarning() {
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
    QTimer::singleShot(0, &dialog, [&dialog, &steps] {
        if (!QTest::qWaitForWindowExposed(&dialog)) {
            ADD_FAILURE() << "the dialog never appeared";
        } else {
            steps();
        }
        if (dialog.isVisible()) {
            dialog.done(kLeftOpen);
        }
    });
    return dialog.DoModal();
}

MessageBoxWatcher::MessageBoxWatcher(std::function<void(QMessageBox&)> answer)
    : m_answer(std::move(answer)), m_timer(new QTimer) {
    QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer->start(10);
}

MessageBoxWatcher::~MessageBoxWatcher() {
    delete m_timer;
}

void MessageBoxWatcher::poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) {
            continue;
        }
        ++m_seen;
        if (m_answer) {
            m_answer(*box);
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        }
        if (box->isVisible()) {
            box->done(QMessageBox::Cancel);
        }
    }
}

ModalWatcher::ModalWatcher(const QMetaObject& kind, std::function<void(QDialog&)> answer)
    : m_kind(kind), m_answer(std::move(answer)), m_timer(new QTimer) {
    QObject::connect(m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer->start(10);
}

ModalWatcher::~ModalWatcher() {
    delete m_timer;
}

void ModalWatcher::poll() {
    // An answer that waits runs the event loop, and with it this timer again.
    if (m_answering) {
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible() || !dialog->isModal() ||
            !dialog->metaObject()->inherits(&m_kind)) {
            continue;
        }
        ++m_seen;
        m_answering = true;
        if (!QTest::qWaitForWindowExposed(dialog)) {
            ADD_FAILURE() << "the dialog never appeared";
        } else if (m_answer) {
            m_answer(*dialog);
        }
        m_answering = false;
        if (dialog->isVisible()) {
            dialog->done(kLeftOpen);
        }
        return;
    }
}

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
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      view.visualRect(index).center());
}

void clickControl(CDialog& dialog, int id) {
    auto* button = qobject_cast<QPushButton*>(dialog.GetDlgItem(id));
    ASSERT_NE(button, nullptr) << "no push button " << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

void typeInto(CDialog& dialog, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
    ASSERT_NE(edit, nullptr) << "no edit field " << id;
    edit->clear();
    QTest::keyClicks(edit, text);
}

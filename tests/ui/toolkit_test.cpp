/*
 * Tests the toolkit under the program's dialogs: how notifications find their handlers, how values
 * pass between controls and members, how templates become widgets, and how the wait cursor is
 * undone. Two small dialog classes borrow the main window's template, so its real control numbers
 * can be used without the main window's own behaviour. One counts the handlers that are called,
 * the other runs whatever exchange a test gives it. Their controls are tested inside runModal,
 * while the dialog is open, and results that outlast it are read afterwards. Mistakes in a
 * template or an exchange must give a warning and a failed result.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <stdexcept>

#include "app/list_box/list_box.h"
#include "res/resource.h"
#include "res/resources.h"
#include "toolkit/dialog.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/wait_cursor.h"
#include "ui_test_support.h"

using namespace vorlacue;

namespace {

// A dialog of its own on the main template, to see the tables route notifications: its
// table has a click and a double-click, and its base's table still answers OK.
class CRoutingDlg final : public CDialog {
public:
    CRoutingDlg() : CDialog(vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG)) {}

    // Bound to the template's list by the exchange below, so the tests use it only once the dialog
    // is running.
    CListBox m_list;
    int m_adds = 0;
    int m_doubleClicks = 0;
    int m_oks = 0;

protected:
    const NotifyMap* GetMessageMap() const override { return &s_notifyMap; }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LIST, m_list); }
    // Counts and then passes on to the base, which the routing test needs for its result IDOK.
    void OnOK() override {
        ++m_oks;
        CDialog::OnOK();
    }

private:
    void OnAdd() { ++m_adds; }
    void OnDblclkList() { ++m_doubleClicks; }

    // Defined after the class; as these are static members, their initialisers may name the
    // private handlers.
    static const NotifyEntry s_notifyEntries[];
    static const NotifyMap s_notifyMap;
};

// There is no row for the Browse button or for OK: the first must have no effect, and the second
// has to be found in the base's table.
const NotifyEntry CRoutingDlg::s_notifyEntries[] = {
    {IDC_ADD, Notification::Clicked, notifyHandler(&CRoutingDlg::OnAdd)},
    {IDC_LIST, Notification::DoubleClicked, notifyHandler(&CRoutingDlg::OnDblclkList)},
};
// The link to the base's map comes first, then this class's own rows. Without the link, closing
// the window would not reach OnOK.
const NotifyMap CRoutingDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};

// A dialog on the main template whose exchange is given by the test.
class CExchangeDlg final : public CDialog {
public:
    using Exchange = std::function<void(CDataExchange*, CExchangeDlg&)>;
    explicit CExchangeDlg(Exchange exchange)
        : CDialog(vorlacue::res::findDialogTemplate(IDD_VORLACUE_DIALOG)),
          m_exchange(std::move(exchange)) {}

    // Goes into the field when the dialog starts and is replaced by what was typed when the
    // exchange runs the other way.
    QString m_text = QStringLiteral("text");
    CListBox m_list;
    // What the exchange into the controls returned when the dialog started.
    bool m_initialised = false;

protected:
    // The same function serves both directions; pDX carries which of the two is meant.
    void DoDataExchange(CDataExchange* pDX) override { m_exchange(pDX, *this); }
    bool OnInitDialog() override {
        // Keeps the result, which would otherwise be lost, because the function returns true
        // whether or not the exchange worked.
        m_initialised = UpdateData(false);
        return true;
    }

private:
    Exchange m_exchange;
};

}  // namespace

TEST(Dialog, ExchangeThatMatchesTheTemplateSucceedsBothWays) {
    CExchangeDlg dlg([](CDataExchange* pDX, CExchangeDlg& d) {
        DDX_Control(pDX, IDC_LIST, d.m_list);
        DDX_Text(pDX, IDC_TITLE, d.m_text);
    });
    runModal(dlg, [&] {
        EXPECT_TRUE(dlg.m_initialised);
        // The typed text reaches m_text only through UpdateData(true); until then the member keeps
        // its first value.
        typeInto(dlg, IDC_TITLE, QStringLiteral("typed"));
        EXPECT_TRUE(dlg.UpdateData(true));
        EXPECT_EQ(dlg.m_text, QStringLiteral("typed"));
        // The exchange has now run twice on the same list object, so binding it again must succeed
        // and leave it attached.
        EXPECT_TRUE(dlg.m_list.IsAttached());
    });
}

TEST(Dialog, ExchangeWithAWrongControlIsCaught) {
    // The warnings contain the controls' numbers as digits, 1001 for the list, 1003 for the title
    // and 1005 for Add, so renumbering them in the resource header means changing these texts too.
    const struct {
        const char* what;
        CExchangeDlg::Exchange exchange;
        const char* warning;
    } cases[] = {
        {"a number the template lacks",
         [](CDataExchange* pDX, CExchangeDlg& d) { DDX_Text(pDX, 4711, d.m_text); },
         "control 4711 is missing or not an edit field"},
        {"the list as a field",
         [](CDataExchange* pDX, CExchangeDlg& d) { DDX_Text(pDX, IDC_LIST, d.m_text); },
         "control 1001 is missing or not an edit field"},
        {"a field as the list",
         [](CDataExchange* pDX, CExchangeDlg& d) { DDX_Control(pDX, IDC_TITLE, d.m_list); },
         "control 1003 is missing or not of the control object's kind"},
        {"a wrong control before a right one",
         [](CDataExchange* pDX, CExchangeDlg& d) {
             // The wrong control comes first and the right one after it, so a later success must
             // not cover up the earlier failure.
             DDX_Text(pDX, IDC_ADD, d.m_text);
             DDX_Text(pDX, IDC_TITLE, d.m_text);
         },
         "control 1005 is missing or not an edit field"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each case gets a dialog of its own, so nothing bound or failed in one case reaches the
        // next.
        CExchangeDlg dlg(test.exchange);
        // The exchange must fail in both directions: into the controls when the dialog starts,
        // which m_initialised records, and back out of them when the test asks.
        EXPECT_MISMATCH(
            {
                runModal(dlg, [&] { EXPECT_FALSE(dlg.UpdateData(true)); });
                EXPECT_FALSE(dlg.m_initialised);
            },
            test.warning);
    }
}

TEST(Dialog, TablesRouteEachNotificationToItsHandlerOnly) {
    CRoutingDlg dlg;
    const int result = runModal(dlg, [&] {
        auto* list = qobject_cast<QAbstractItemView*>(dlg.GetDlgItem(IDC_LIST));
        ASSERT_NE(list, nullptr);
        // The list needs rows before it can be clicked; each is a title, a tab and a path.
        dlg.m_list.append(u"a\t/a");
        dlg.m_list.append(u"b\t/b");

        clickControl(dlg, IDC_ADD);
        clickControl(dlg, IDC_BROWSE);  // in no table: nothing happens
        // A single click comes first, and the count of one below shows that it was not taken for a
        // double-click.
        clickItem(*list, 1);
        // An item view receives its mouse events in its viewport, so the click goes there, at the
        // middle of the second row.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualRect(list->model()->index(1, 0)).center());
        EXPECT_EQ(dlg.m_adds, 1);
        EXPECT_EQ(dlg.m_doubleClicks, 1);
        EXPECT_EQ(dlg.m_oks, 0);
        // The template has no OK button; closing the window confirms through the base's row.
        dlg.close();
    });
    // Read after the dialog has ended: closing the window counted as OK exactly once, though no OK
    // had been counted while it was open.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_oks, 1);
}

TEST(Dialog, MissingTemplateRunsNothing) {
    // The lookup finds nothing and the constructor accepts that; the failure shows only in
    // DoModal, which answers -1 without showing a window.
    CDialog dlg(vorlacue::res::findDialogTemplate(4711));
    EXPECT_MISMATCH(EXPECT_EQ(dlg.DoModal(), -1), "a dialog's template is missing");
    EXPECT_FALSE(dlg.isVisible());
}

TEST(Dialog, EveryLabelFitsItsTemplateSpace) {
    // Dialog units come from the font, so texts must fit whatever font the desktop uses.
    CRoutingDlg dlg;
    runModal(dlg, [&] {
        // Visits all descendants and skips those that are neither labels nor push buttons.
        for (QWidget* widget : dlg.findChildren<QWidget*>()) {
            QString text;
            int room = widget->width();
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                text = button->text();
                room -= 4;  // the button's own frame
            } else {
                continue;
            }
            // A mnemonic's '&' is not drawn.
            text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            // The text is now as it is drawn: "&Clear" has become "Clear", and "A && B" would be
            // "A & B", since the pattern drops an '&' only if no other follows it.
            EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), room)
                << text.toStdString() << " is cut off";
            EXPECT_GE(widget->height(), widget->fontMetrics().height())
                << text.toStdString() << " is too low for its text";
        }
    });
}

// The other dialogs' templates bring a default button, a Cancel button, a check box and a
// tree: each kind becomes the widget it should, with the keyboard behaviour it should.
TEST(DialogBuilder, MakesEveryKindOfControl) {
    using vorlacue::res::ControlKind;
    namespace style = vorlacue::res::style;
    // Owns every widget made below and deletes them with itself. Its font also gives the dialog
    // units, so the expected places and the real ones rest on the same measure.
    QWidget parent;
    const CDialogUnits units(parent.font());
    struct Case {
        vorlacue::res::ControlTemplate control;
        const char* className;
        Qt::FocusPolicy focus;
    };
    // The numbers are x, y, width and height in dialog units. The focus follows from the tab-stop
    // style: with it Tab and mouse both reach the control, while the edit field without it takes
    // focus by click only. Labels and group boxes take none.
    const Case cases[] = {
        {{1, ControlKind::DefPushButton, u"OK", 15, 65, 50, 14, style::kTabStop},
         "QPushButton",
         Qt::StrongFocus},
        {{2, ControlKind::PushButton, u"Cancel", 70, 65, 50, 14, style::kTabStop},
         "QPushButton",
         Qt::StrongFocus},
        {{1015, ControlKind::CheckBox, u"Recurse  Subdirectories", 25, 115, 90, 10,
          style::kTabStop},
         "QCheckBox",
         Qt::StrongFocus},
        {{1013, ControlKind::TreeView, u"Tree2", 5, 0, 125, 115,
          style::kHasLines | style::kBorder | style::kTabStop},
         "QTreeWidget",
         Qt::StrongFocus},
        {{1016, ControlKind::Edit, u"", 5, 45, 125, 15, style::kBorder},
         "QLineEdit",
         Qt::ClickFocus},
        {{-1, ControlKind::Static, u"Path:", 5, 35, 25, 10, style::kGroup}, "QLabel", Qt::NoFocus},
        {{-1, ControlKind::GroupBox, u"Box", 0, 0, 50, 50, 0}, "QGroupBox", Qt::NoFocus},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.className);
        QWidget* widget = createControl(test.control, units, &parent);
        // inherits() also accepts a class derived from the named one, so the builder is free to
        // use its own.
        EXPECT_TRUE(widget->inherits(test.className));
        EXPECT_EQ(widget->focusPolicy(), test.focus);
        QRect place =
            units.toPixels(test.control.x, test.control.y, test.control.cx, test.control.cy);
        // Text can need more pixels than the template's units give, so the expected width is the
        // larger of the two; position and height stay as the template says.
        if (test.control.kind == ControlKind::CheckBox) {
            // Wide enough for its text.
            place.setWidth(qMax(place.width(), widget->sizeHint().width()));
        }
        EXPECT_EQ(widget->geometry(), place);
        // A positive number becomes the widget's name, 1015 giving "1015"; the shared -1 gives no
        // name, as it could not tell two labels apart.
        EXPECT_EQ(widget->objectName(),
                  test.control.id > 0 ? QString::number(test.control.id) : QString());
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // Only the button marked as default may answer Enter. With auto-default on, any button
            // that got the focus would become the default in its place.
            EXPECT_EQ(button->isDefault(), test.control.kind == ControlKind::DefPushButton);
            EXPECT_FALSE(button->autoDefault());
        }
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The two spaces in the text must survive unchanged.
            EXPECT_EQ(box->text(), QStringLiteral("Recurse  Subdirectories"));
            EXPECT_FALSE(box->isChecked());
        }
    }
}

TEST(WaitCursor, IsRestoredHoweverTheScopeIsLeft) {
    // The later checks for no cursor mean something only if no override was left over from before.
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor wait;
        // Has to stop the test on null, because the next line reads the shape through this
        // pointer.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        // The exception destroys this object on its way to the handler, so the cursor must be back
        // without any call to restore it.
        CWaitCursor wait;
        throw std::runtime_error("failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

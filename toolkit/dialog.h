// Dialogs built from numbered templates, with data exchange and a notification table.
//
// A dialog class derives from CDialog, names its template, binds its controls to members in
// DoDataExchange, and routes each control's notification to a handler through a static
// table, as in:
//
//     const NotifyEntry CMyDlg::s_notifyEntries[] = {
//         {IDC_ADD, Notification::Clicked, notifyHandler(&CMyDlg::OnAdd)},
//     };
//     const NotifyMap CMyDlg::s_notifyMap = {&CDialog::s_notifyMap, s_notifyEntries};
//
// The controls are made when the dialog first runs and live as long as the dialog object.
// The dialog's owner hands it its template; the toolkit keeps no resources of its own.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/templates/dialog_template.h"

class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QMessageBox;
class QResizeEvent;

namespace vorlacue {

class CDialog;
class CDialogUnits;

// The dialog results, which are also the numbers of the OK and Cancel buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// A message box's answers besides OK and Cancel.
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// What a message box offers, one of the button sets, with an icon and a default button.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;  // the second button, not the first

enum class Notification {
    Clicked,        // a button was pressed
    DoubleClicked,  // a list or tree was double-clicked
    SelChanged,  // another item of a tree, or choice of a drop-down list, became the selected one
};

using DialogHandler = void (CDialog::*)();

struct NotifyEntry {
    int id;
    Notification code;
    DialogHandler handler;
};

// A class's own entries, and the table of its base class, consulted when none matches.
struct NotifyMap {
    const NotifyMap* base;
    std::span<const NotifyEntry> entries;
};

// A handler of a class derived from CDialog, in the form the table holds.
template <class Dialog>
constexpr DialogHandler notifyHandler(void (Dialog::*handler)()) {
    static_assert(std::is_base_of_v<CDialog, Dialog>);
    return static_cast<DialogHandler>(handler);
}

// One run of a dialog's data exchange: from the controls into the members
// (m_bSaveAndValidate), or from the members into the controls.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // The dialog's code names a control its template lacks, or one of another kind: a
    // mistake in the program, so a checked build stops here. Otherwise the rest of the
    // exchange still runs and UpdateData returns false.
    void Fail(int id, const char* expectedKind);
    bool failed() const { return m_failed; }

    const bool m_bSaveAndValidate;
    CDialog* const m_pDlgWnd;

private:
    bool m_failed = false;
};

// A control object that takes over one control of a dialog (a list, a tree).
class CControl {
public:
    virtual ~CControl() = default;
    // Binds the object to the control; false when the control is not of the object's kind.
    virtual bool Attach(QWidget* control) = 0;
    virtual bool IsAttached() const = 0;
};

// Binds the control object to control id, once; later exchanges leave the binding alone.
void DDX_Control(CDataExchange* pDX, int id, CControl& control);
// The text of edit control id, read into or written from value.
void DDX_Text(CDataExchange* pDX, int id, QString& value);
// The check state of check box id as 0 (clear) or 1 (checked).
void DDX_Check(CDataExchange* pDX, int id, int& value);
// The choice of drop-down list id, by its place from 0 (-1: none).
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);

// A path as a message names it: with every character that would move the text (a line feed,
// a tab, any other control character, a line or paragraph separator) shown as its visible
// symbol, such as U+240A for a line feed, so that a name holding a line break can neither
// break the message nor pass for two lines of it; and isolated from the sentence around it
// (U+2068 to U+2069), which also marks it for setMessageText.
QString pathForMessage(const QString& path);
// Gives the box its text, in which a line that names a path (from pathForMessage) stays whole
// on one line, never broken at the path's spaces or slashes, as long as the screen has room
// for it; the other lines wrap as usual.
void setMessageText(QMessageBox& box, const QString& text);

class CDialog : public QDialog {
    Q_OBJECT

public:
    // The dialog is built from dialogTemplate, which outlives it; nullptr when the program
    // lacks it.
    explicit CDialog(const templates::DialogTemplate* dialogTemplate, QWidget* parent = nullptr);
    ~CDialog() override;

    // Makes the widget of every control of that kind the template holds, in place of the
    // toolkit's stock one: a dialog whose control object needs a widget of its own (a list
    // that draws its entries itself) names it here, before the first run. The toolkit
    // still applies the template's styles that fit the widget.
    using ControlFactory = std::function<QWidget*(QWidget* parent)>;
    void SetControlFactory(templates::ControlKind kind, ControlFactory factory);

    // Gives the dialog a menu bar above its controls, built from menu on the first run; each
    // command of the menu shows the action commandAction gives for its number (none: the item
    // is left out). The dialog grows by the bar's height, its controls keeping their places
    // below it.
    void SetMenu(const templates::MenuTemplate* menu,
                 std::function<QAction*(int command)> commandAction);
    // The menu bar SetMenu asked for, once the controls are made; nullptr without one.
    QMenuBar* GetMenu() const { return m_menuBar; }

    // Makes the controls on the first run, initialises the dialog and runs it modally.
    // Returns the result passed to EndDialog, or -1 when the template is missing (which
    // stops a checked build).
    virtual int DoModal();

    // Runs the data exchange: true reads the controls into the members, false writes the
    // members into the controls. False when a control of the exchange is missing or of
    // another kind.
    bool UpdateData(bool saveAndValidate = true);
    // Ends the modal run with the result.
    void EndDialog(int result);
    // Ends the run with the result, remembering a resizable dialog's size for its next run.
    void done(int result) override;

    // The control with that number, or nullptr.
    QWidget* GetDlgItem(int id) const;
    // Sets the text of control id (an edit field, a label, a button).
    void SetDlgItemText(int id, const QString& text);
    // Gives drop-down list id these choices, in order, none of them chosen yet.
    void SetDlgItemChoices(int id, const QStringList& choices);
    // Gives control id the focus and, in an edit field, selects its text, ready for typing
    // over; false when the dialog has no such control.
    bool GotoDlgCtrl(int id);
    // Local files dropped on control id reach handler, each path as its bytes, once the
    // drop is over. Asking again for the same control changes nothing.
    void AcceptFileDrops(int id, std::function<void(const std::vector<std::string>&)> handler);
    // A right-click (or the menu key, or Shift+F10) on control id calls handler with the place
    // it points at, for PopupMenu; from the keyboard, a list's current item.
    void SetContextMenuHandler(int id, std::function<void(const QPoint&)> handler);
    // Shows menu at a place handed to a context menu handler of control id, until it closes.
    void PopupMenu(int id, QMenu& menu, const QPoint& at);
    // Centres the dialog on its parent window, or on the screen when it has none.
    void CenterWindow();
    // Sets the icon for large (title bars, task switchers) or small (lists) use.
    void SetIcon(const QIcon& icon, bool bigIcon);
    // A message box owned by the dialog, with caption and text: by default a single OK
    // button and no icon. Returns the button chosen (IDOK, IDYES, IDNO; IDCANCEL or IDNO
    // when it was closed otherwise).
    int MessageBox(const QString& text, const QString& caption, unsigned type = MB_OK);

protected:
    virtual const NotifyMap* GetMessageMap() const;
    virtual void DoDataExchange(CDataExchange* pDX);
    // Writes the members into the controls. Returning true lets the first control in the
    // tab order take the focus; a dialog that places the focus itself returns false.
    virtual bool OnInitDialog();
    // Reads the controls into the members and ends the run with IDOK.
    virtual void OnOK();
    // Ends the run with IDCANCEL.
    virtual void OnCancel();

    // Esc: the Cancel button, if the dialog has one; otherwise nothing.
    void reject() override;
    // The caption's close button: OK where the template says so, Cancel otherwise.
    void closeEvent(QCloseEvent* event) override;
    // Moves and stretches the controls as their anchors say.
    void resizeEvent(QResizeEvent* event) override;

    // Moves and stretches the controls as their anchors say, for the window's present size.
    void placeControls();

    // Calls the handler the tables give for the notification, as the control itself would;
    // false when there is none.
    bool OnNotify(int id, Notification code);

    static const NotifyMap s_notifyMap;

private:
    bool createControls();
    void sizeToTemplate(const templates::DialogTemplate& dialog, const CDialogUnits& units);
    void addControls(const templates::DialogTemplate& dialog, const CDialogUnits& units);
    void connectNotifications(const templates::ControlTemplate& control, QWidget* widget);
    // Gives each control its accessible name and each label the control it names.
    void nameControls(const templates::DialogTemplate& dialog);
    QWidget* makeControl(const templates::ControlTemplate& control, const CDialogUnits& units);
    void restoreSize();
    QString settingsKey() const;
    void createMenu();

    struct Control {
        int id;
        QWidget* widget;
        QRect place;  // in the dialog at the template's size
    };

    static const NotifyEntry s_notifyEntries[];

    const templates::DialogTemplate* const m_dialogTemplate;
    // Set once the controls are made.
    const templates::DialogTemplate* m_template = nullptr;
    std::vector<std::pair<templates::ControlKind, ControlFactory>> m_factories;
    std::vector<Control> m_controls;
    QSize m_templateSize;
    const templates::MenuTemplate* m_menu = nullptr;
    std::function<QAction*(int)> m_commandAction;
    QMenuBar* m_menuBar = nullptr;
    // The controls lie this far below the template's places: the menu bar's height.
    int m_menuHeight = 0;
    QIcon m_bigIcon;
    QIcon m_smallIcon;
};

}  // namespace vorlacue

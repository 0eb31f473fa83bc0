/*
 * Runs modal dialogs from static templates: it makes the widgets, places them, moves data between
 * them and the dialog's variables, and routes their signals to handlers. DoModal builds the
 * controls on its first call, lets OnInitDialog load the data, then enters Qt's event loop until
 * EndDialog reaches done. Widget signals become an id and a notification code in OnNotify, which
 * searches the message map from the derived class down to CDialog. The template's control list and
 * m_controls run in parallel, so an index into one is used for the other. Lookups by number find
 * nothing until the controls exist, so code that fills or hooks up controls belongs in
 * OnInitDialog or later.
 */
#include "toolkit/dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <algorithm>

#include "toolkit/dialog_builder.h"
#include "toolkit/file_drop.h"
#include "toolkit/qt_text.h"
#include "toolkit/tree_ctrl.h"

namespace vorlacue {

namespace anchor = templates::anchor;
namespace dialog_style = templates::dialog_style;
namespace style = templates::style;
using templates::ControlKind;

// The defaults that a derived dialog's map falls back on: it overrides one by listing the same id
// and code in its own entries, which OnNotify reaches first.
const NotifyEntry CDialog::s_notifyEntries[] = {
    {IDOK, Notification::Clicked, &CDialog::OnOK},
    {IDCANCEL, Notification::Clicked, &CDialog::OnCancel},
};

// The null base ends OnNotify's walk, so this map is the last one searched.
const NotifyMap CDialog::s_notifyMap = {nullptr, s_notifyEntries};

// In a debug build the assertion stops the program here. Otherwise the exchange goes on with the
// next control, and the flag makes UpdateData return false, so that OnOK leaves the dialog open.
void CDataExchange::Fail(int id, const char* expectedKind) {
    m_failed = true;
    qWarning("dialog control %d is missing or not %s", id, expectedKind);
    Q_ASSERT_X(false, "CDataExchange", "the dialog's code does not match its template");
}

// Runs in both directions of every exchange but attaches only once; the early return keeps later
// UpdateData calls from attaching the object again.
void DDX_Control(CDataExchange* pDX, int id, CControl& control) {
    if (control.IsAttached()) {
        return;
    }
    if (!control.Attach(pDX->m_pDlgWnd->GetDlgItem(id))) {
        pDX->Fail(id, "of the control object's kind");
    }
}

// A missing control and one of another class both give a null cast, so one test covers the two;
// value is then left as it was.
void DDX_Text(CDataExchange* pDX, int id, QString& value) {
    auto* edit = qobject_cast<QLineEdit*>(pDX->m_pDlgWnd->GetDlgItem(id));
    if (edit == nullptr) {
        pDX->Fail(id, "an edit field");
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = edit->text();
    } else {
        edit->setText(value);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    auto* box = qobject_cast<QAbstractButton*>(pDX->m_pDlgWnd->GetDlgItem(id));
    // Push buttons are QAbstractButtons too; asking for a checkable one keeps them from passing as
    // check boxes.
    if (box == nullptr || !box->isCheckable()) {
        pDX->Fail(id, "a check box");
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

// An index of -1 stands for no choice in both directions: Qt reports it when nothing is selected,
// and setting it clears the selection.
void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
    auto* box = qobject_cast<QComboBox*>(pDX->m_pDlgWnd->GetDlgItem(id));
    if (box == nullptr) {
        pDX->Fail(id, "a drop-down list");
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        index = box->currentIndex();
    } else {
        box->setCurrentIndex(index);
    }
}

CDialog::CDialog(const templates::DialogTemplate* dialogTemplate, QWidget* parent)
    : QDialog(parent), m_dialogTemplate(dialogTemplate) {}

// Takes effect only if called before the first DoModal, since createMenu reads both values once
// while the controls are made. The template is kept by pointer and must live until then.
void CDialog::SetMenu(const templates::MenuTemplate* menu,
                      std::function<QAction*(int command)> commandAction) {
    m_menu = menu;
    m_commandAction = std::move(commandAction);
}

// Must run before sizeToTemplate and addControls, which add m_menuHeight to the window's height
// and to every control's top. Without a menu that height is left untouched.
void CDialog::createMenu() {
    if (m_menu == nullptr) {
        return;
    }
    m_menuBar = new QMenuBar(this);
    m_menuBar->setAccessibleName(tr("Menu bar"));
    for (const templates::PopupTemplate& popup : m_menu->popups) {
        QMenu* menu = m_menuBar->addMenu(toQString(popup.text));
        for (const int command : popup.commands) {
            // A command for which the callback gives no action, or any command when there is no
            // callback, is left out of the menu without a message.
            if (command == templates::kMenuSeparator) {
                menu->addSeparator();
            } else if (QAction* action = m_commandAction ? m_commandAction(command) : nullptr) {
                menu->addAction(action);
            }
        }
    }
    m_menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), m_menuHeight);
}

// Holds at most one factory for a kind, the latest one given, so makeControl can stop at its first
// match. A factory set after the controls are made has no effect on them.
void CDialog::SetControlFactory(ControlKind kind, ControlFactory factory) {
    for (auto& [madeKind, made] : m_factories) {
        if (madeKind == kind) {
            made = std::move(factory);
            return;
        }
    }
    m_factories.emplace_back(kind, std::move(factory));
}

CDialog::~CDialog() = default;

const NotifyMap* CDialog::GetMessageMap() const {
    return &s_notifyMap;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Returning true lets DoModal choose the first focus. An override that has set the focus itself
// returns false to keep it.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

// A failed exchange returns before EndDialog, so the dialog stays open; variables exchanged before
// the failure already hold their new values.
void CDialog::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// Returns the number given to EndDialog, or -1 if there is no template. A second call on the same
// object reuses the widgets but runs OnInitDialog again, which reloads them from the variables.
int CDialog::DoModal() {
    if (!createControls()) {
        qWarning("a dialog's template is missing");
        Q_ASSERT_X(false, "CDialog::DoModal", "a dialog names a template the program lacks");
        return -1;
    }
    if (OnInitDialog()) {
        // The first tab stop takes the focus when the window appears. The controls were made
        // in template order, one for each entry.
        for (std::size_t i = 0; i < m_controls.size(); ++i) {
            QWidget* widget = m_controls[i].widget;
            // Disabled controls are passed over: with a disabled first tab stop and an enabled
            // second one, the second gets the focus.
            if ((m_template->controls[i].styles & style::kTabStop) != 0 && widget->isEnabled()) {
                widget->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
    return exec();
}

// With true the controls are read into the variables, with false the variables are shown in the
// controls. The result is false as soon as one DDX call of the pass has failed.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.failed();
}

// Goes through the virtual done, so the size is kept before QDialog ends the event loop that
// DoModal waits in.
void CDialog::EndDialog(int result) {
    done(result);
}

// Gives the first control with the number. Negative numbers may be shared, so a lookup by one of
// them finds only the first of its controls.
QWidget* CDialog::GetDlgItem(int id) const {
    for (const Control& control : m_controls) {
        if (control.id == id) {
            return control.widget;
        }
    }
    return nullptr;
}

// The casts choose the setter by the widget's class; a missing control or one of another class is
// left alone without a warning, unlike in the DDX functions.
void CDialog::SetDlgItemText(int id, const QString& text) {
    QWidget* control = GetDlgItem(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

void CDialog::SetDlgItemChoices(int id, const QStringList& choices) {
    if (auto* box = qobject_cast<QComboBox*>(GetDlgItem(id))) {
        // Clearing and refilling would emit index changes for choices nobody made; the blocker
        // holds them back until the function returns.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(choices);
        // Qt selects the first item added to an empty box, so the selection is taken back here and
        // the list starts with no choice.
        box->setCurrentIndex(-1);
    }
}

bool CDialog::GotoDlgCtrl(int id) {
    QWidget* control = GetDlgItem(id);
    if (control == nullptr) {
        return false;
    }
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->selectAll();
    }
    return true;
}

// A control that already has a drop target keeps it, and the new handler is dropped: the first
// call for a control decides.
void CDialog::AcceptFileDrops(int id,
                              std::function<void(const std::vector<std::string>&)> handler) {
    QWidget* control = GetDlgItem(id);
    if (control == nullptr) {
        return;
    }
    // An item view's drags reach its viewport, not the view.
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        control = view->viewport();
    }
    if (control->findChild<CFileDropTarget*>() == nullptr) {
        new CFileDropTarget(control, std::move(handler));
    }
}

// May be called again for the same control: the earlier connection to this dialog and the earlier
// shortcut action are removed first, so one request runs one handler, not several.
void CDialog::SetContextMenuHandler(int id, std::function<void(const QPoint&)> handler) {
    QWidget* control = GetDlgItem(id);
    if (control == nullptr) {
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    disconnect(control, &QWidget::customContextMenuRequested, this, nullptr);
    // Shift+F10 is the menu key's twin on desktops whose keyboards lack that key; Qt maps
    // only the key itself. From the keyboard the menu points at the list's current item.
    const QString keyName = QStringLiteral("contextMenuKey");
    // actions() returns a copy of the list, so removing an action inside the loop does not disturb
    // the iteration.
    for (QAction* old : control->actions()) {
        if (old->objectName() == keyName) {
            control->removeAction(old);
            delete old;
        }
    }
    auto* key = new QAction(control);
    key->setObjectName(keyName);
    key->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    // The shortcut works only while the control or a child of it has the focus, so several
    // controls of one dialog can each have their own Shift+F10.
    key->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    control->addAction(key);
    connect(key, &QAction::triggered, control, [control] {
        QPoint at = control->rect().center();
        if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
            const QRect item = view->visualRect(view->currentIndex());
            // With no current item, or one that has no visible rectangle, the menu is asked for at
            // the middle of the viewport's top edge.
            at = item.isValid() ? item.center() : QPoint(view->viewport()->width() / 2, 0);
        }
        // Emitting the signal Qt itself uses for the mouse sends the keyboard through the same
        // handler, with a position in the same coordinates.
        emit control->customContextMenuRequested(at);
    });
    connect(control, &QWidget::customContextMenuRequested, this, std::move(handler));
}

void CDialog::PopupMenu(int id, QMenu& menu, const QPoint& at) {
    QWidget* control = GetDlgItem(id);
    if (control == nullptr) {
        return;
    }
    // An item view reports the place in its viewport.
    if (auto* view = qobject_cast<QAbstractItemView*>(control)) {
        control = view->viewport();
    }
    menu.exec(control->mapToGlobal(at));
}

void CDialog::CenterWindow() {
    QRect area;
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        area = owner->window()->frameGeometry();
    } else {
        QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
        if (shown == nullptr) {
            return;
        }
        area = shown->availableGeometry();
    }
    // The frame is centred, not the client area; its size is known once the window exists.
    winId();
    const QRect frame = frameGeometry();
    // Half the spare room goes on each side: an owner at x 100 and 800 wide with a frame 300 wide
    // gives 100 + (800 - 300) / 2 = 350.
    move(area.x() + (area.width() - frame.width()) / 2,
         area.y() + (area.height() - frame.height()) / 2);
}

void CDialog::SetIcon(const QIcon& icon, bool bigIcon) {
    (bigIcon ? m_bigIcon : m_smallIcon) = icon;
    // Qt keeps one icon per window and picks the image by size: the small icon gives the
    // images under 32 pixels, the big icon those of 32 and more, each at every size it has
    // so scaled screens find theirs.
    QIcon combined;
    for (const QIcon* part : {&m_bigIcon, &m_smallIcon}) {
        const QList<QSize> sizes = part->availableSizes();
        if (sizes.isEmpty()) {
            continue;
        }
        const bool big = part == &m_bigIcon;
        bool added = false;
        for (const QSize size : sizes) {
            if ((size.width() >= 32) == big) {
                combined.addPixmap(part->pixmap(size));
                added = true;
            }
        }
        // An icon with no image in its own range still contributes one, the nearest it has: a
        // small icon with only 48 and 64 pixels gives the 48, a big icon with only 16 and 24 gives
        // the 24.
        if (!added) {
            const auto byWidth = [](QSize a, QSize b) { return a.width() < b.width(); };
            combined.addPixmap(
                part->pixmap(big ? *std::max_element(sizes.begin(), sizes.end(), byWidth)
                                 : *std::min_element(sizes.begin(), sizes.end(), byWidth)));
        }
    }
    setWindowIcon(combined);
}

namespace {

constexpr char16_t kIsolate = 0x2068;  // FIRST STRONG ISOLATE
constexpr char16_t kPopIsolate = 0x2069;

}  // namespace

// Makes a path fit to stand inside a message. Each UTF-16 unit becomes exactly one unit, hence the
// reserve of two more for the marks around it. The isolates keep a right-to-left name from
// reordering the words beside it, and a line feed (0x0A) becomes the visible U+240A, so a path
// cannot start a new line in the message. setMessageText recognises a path by the opening mark.
QString pathForMessage(const QString& path) {
    QString shown;
    shown.reserve(path.size() + 2);
    shown += QChar(kIsolate);
    for (const QChar c : path) {
        const char16_t unit = c.unicode();
        if (unit < 0x20) {
            shown += QChar(static_cast<char16_t>(0x2400 + unit));  // the control pictures
        } else if (unit == 0x7F) {
            shown += QChar(0x2421);  // SYMBOL FOR DELETE
        } else if (unit == 0x85 || unit == 0x2028 || unit == 0x2029) {
            shown += QChar(0x2424);  // SYMBOL FOR NEWLINE, for the line breaks beyond ASCII's
        } else if (unit >= 0x80 && unit < 0xA0) {
            shown += QChar(QChar::ReplacementCharacter);
        } else {
            shown += c;
        }
    }
    shown += QChar(kPopIsolate);
    return shown;
}

void setMessageText(QMessageBox& box, const QString& text) {
    if (!text.contains(QChar(kIsolate))) {
        // Plain text is asked for outright because Qt's default format guesses, and would render a
        // text that looks like HTML as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        return;
    }
    // The widest a message box grows before it wraps its text anywhere, as Qt sizes it, less
    // the room its icon and margins take.
    const QScreen* screen = box.screen();
    const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1024;
    // A screen 1920 wide gives min(1440, 1000) - 120 = 880 pixels, one 1366 wide gives 886 - 120 =
    // 766, and one 1024 wide gives 1024 - 120 = 904.
    const int widest =
        (screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000)) - 120;
    const QFontMetrics metrics(box.font());
    // Each line its own block: a block with no place to break is kept on one line, however
    // the box wraps the rest.
    QString html;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only a line that holds a path and fits is kept unbroken; a longer one may wrap, since
        // otherwise it would force the box wider than the limit.
        const bool whole =
            line.contains(QChar(kIsolate)) && metrics.horizontalAdvance(line) <= widest;
        html += whole ? QStringLiteral("<p style=\"margin:0; white-space:pre\">")
                      : QStringLiteral("<p style=\"margin:0\">");
        // The text is now read as HTML, so a path with & or < must be escaped to show as itself.
        // An empty line gets a space that does not collapse, so that it keeps its height.
        html += line.isEmpty() ? QStringLiteral("&nbsp;") : line.toHtmlEscaped();
        html += QStringLiteral("</p>");
    }
    box.setTextFormat(Qt::RichText);
    box.setText(html);
}

// Translates the flags to a QMessageBox and its answer back to the dialog numbers. The question
// icon wins if both icon flags are set.
int CDialog::MessageBox(const QString& text, const QString& caption, unsigned type) {
    const bool yesNo = (type & MB_YESNO) == MB_YESNO;
    const QMessageBox::Icon icon = (type & MB_ICONQUESTION) != 0      ? QMessageBox::Question
                                   : (type & MB_ICONINFORMATION) != 0 ? QMessageBox::Information
                                                                      : QMessageBox::NoIcon;
    QMessageBox box(icon, caption, QString(),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    setMessageText(box, text);
    if (yesNo) {
        box.setDefaultButton((type & MB_DEFBUTTON2) != 0 ? QMessageBox::No : QMessageBox::Yes);
        // Escape, or closing the box, answers No, whichever button is the default.
        box.setEscapeButton(QMessageBox::No);
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        default:
            return yesNo ? IDNO : IDCANCEL;
    }
}

// Every way of ending the dialog passes here. The test of m_template also guards settingsKey,
// which reads the template's number and so needs the controls to have been made.
void CDialog::done(int result) {
    if (m_template != nullptr && (m_template->styles & dialog_style::kThickFrame) != 0) {
        // The size the user gave it, not the screen's while maximised.
        const bool maximized = isMaximized();
        const QSize kept = maximized ? normalGeometry().size() : size();
        const QString sizeKey = settingsKey() + QStringLiteral("/size");
        const QString maximizedKey = settingsKey() + QStringLiteral("/maximized");
        // Written only when it differs from what the dialog would open at anyway (the size
        // kept, else the template's; not maximised): each write replaces the settings file
        // on disk, which would cost more than the whole of a command such as Edit Entry, and
        // made the first Edit Entry with fresh settings several times slower than the next.
        QSettings settings;
        if (settings.value(sizeKey, m_templateSize).toSize() != kept) {
            settings.setValue(sizeKey, kept);
        }
        if (settings.value(maximizedKey, false).toBool() != maximized) {
            settings.setValue(maximizedKey, maximized);
        }
    }
    QDialog::done(result);
}

// For a template numbered 100 the keys are dialog100/size and dialog100/maximized; changing a
// template's number loses what was kept for it.
QString CDialog::settingsKey() const {
    return QStringLiteral("dialog%1").arg(m_template->id);
}

void CDialog::restoreSize() {
    const QSettings settings;
    QSize remembered = settings.value(settingsKey() + QStringLiteral("/size")).toSize();
    if (!remembered.isValid()) {
        if (m_template->firstCx <= 0 || m_template->firstCy <= 0) {
            return;
        }
        const CDialogUnits units(font());
        remembered = QSize(units.toPixelsX(m_template->firstCx),
                           units.toPixelsY(m_template->firstCy) + m_menuHeight);
    }
    // Another font, or a smaller screen, since the size was kept.
    remembered = remembered.expandedTo(minimumSize());
    if (const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen()) {
        // The minimum is applied last and so wins over the screen: with a minimum of 400x300 and a
        // screen of 1280x1024, a kept 2000x200 opens at 1280x300.
        remembered =
            remembered.boundedTo(shown->availableGeometry().size()).expandedTo(minimumSize());
    }
    resize(remembered);
    if (settings.value(settingsKey() + QStringLiteral("/maximized")).toBool()) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void CDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeControls();
}

// Works from the place each control had in the template, not from where it is now, so repeated
// resizing adds up no rounding errors and returning to the template's size restores the layout
// exactly. If the window has grown by 40 pixels, a control at x 10 and 100 wide becomes 140 wide
// when anchored to both sides, moves to 50 when anchored right, to 30 when anchored to neither,
// and stays put when anchored left.
void CDialog::placeControls() {
    // Anchored to one edge of a direction, a control moves with that edge; to both, it
    // stretches; to neither, it keeps its distance to the centre.
    const auto follow = [](bool toLow, bool toHigh, int growth, int& start, int& extent) {
        if (toLow && toHigh) {
            extent += growth;
        } else if (toHigh) {
            start += growth;
        } else if (!toLow) {
            start += growth / 2;
        }
    };
    if (m_menuBar != nullptr) {
        m_menuBar->setGeometry(0, 0, width(), m_menuHeight);
    }
    // Growth is never taken as negative: in a window smaller than the template the controls keep
    // their template places and are cut off, not squeezed.
    const int dx = qMax(0, width() - m_templateSize.width());
    const int dy = qMax(0, height() - m_templateSize.height());
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const std::uint32_t anchors = m_template->controls[i].anchors;
        const QRect& place = m_controls[i].place;
        int x = place.x(), w = place.width(), y = place.y(), h = place.height();
        follow((anchors & anchor::kLeft) != 0, (anchors & anchor::kRight) != 0, dx, x, w);
        follow((anchors & anchor::kTop) != 0, (anchors & anchor::kBottom) != 0, dy, y, h);
        m_controls[i].widget->setGeometry(x, y, w, h);
    }
}

// QDialog calls this for the Escape key. Going through OnNotify gives a derived handler for
// IDCANCEL its say; in a dialog with no such control, Escape does nothing. The default OnCancel
// ends through done, not through here, so there is no recursion.
void CDialog::reject() {
    if (GetDlgItem(IDCANCEL) != nullptr) {
        OnNotify(IDCANCEL, Notification::Clicked);
    }
}

// Unlike reject, this needs no control with the number: a dialog without a Cancel button can still
// be closed from its frame. With the caption's OK style, closing confirms, and the data is
// exchanged as for the OK button.
void CDialog::closeEvent(QCloseEvent* event) {
    // The window stays until a handler ends the run; a handler may refuse.
    event->ignore();
    const bool confirms =
        m_template != nullptr && (m_template->exStyles & dialog_style::kCaptionOkButton) != 0;
    OnNotify(confirms ? IDOK : IDCANCEL, Notification::Clicked);
}

// The first match ends the search, so a derived class's entry replaces the base's for the same id
// and code; a handler that wants the base behaviour calls it itself. False means that no map has
// an entry.
bool CDialog::OnNotify(int id, Notification code) {
    for (const NotifyMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const NotifyEntry& entry : map->entries) {
            if (entry.id == id && entry.code == code) {
                (this->*entry.handler)();
                return true;
            }
        }
    }
    return false;
}

// A factory supplies the bare widget, for a kind that needs a class of its own, and createControl
// then works on that widget by the template.
QWidget* CDialog::makeControl(const templates::ControlTemplate& control,
                              const CDialogUnits& units) {
    for (const auto& [kind, factory] : m_factories) {
        if (kind == control.kind) {
            return createControl(control, units, this, factory(this));
        }
    }
    return createControl(control, units, this);
}

namespace {

// The frame and buttons the template's styles ask of the window.
Qt::WindowFlags windowFlagsOf(const templates::DialogTemplate& dialog) {
    Qt::WindowFlags flags =
        (dialog.exStyles & dialog_style::kAppWindow) != 0 ? Qt::Window : Qt::Dialog;
    // Without this hint Qt adds its default title bar and buttons; with it the window asks only
    // for those added below.
    flags |= Qt::CustomizeWindowHint;
    if ((dialog.styles & dialog_style::kCaption) != 0) {
        flags |= Qt::WindowTitleHint;
    }
    if ((dialog.styles & dialog_style::kSysMenu) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if ((dialog.styles & dialog_style::kMinimizeBox) != 0) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if ((dialog.styles & dialog_style::kMaximizeBox) != 0) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    return flags;
}

bool resizable(const templates::DialogTemplate& dialog) {
    return (dialog.styles & dialog_style::kThickFrame) != 0;
}

}  // namespace

// m_template doubles as the mark that the controls exist, which makes a second call do nothing.
// The order matters: the units are measured from the font, so the font is set first; the menu's
// height enters the sizes; the names need all the widgets; and restoreSize relies on the minimum
// size set by sizeToTemplate.
bool CDialog::createControls() {
    if (m_template != nullptr) {
        return true;
    }
    const templates::DialogTemplate* dialog = m_dialogTemplate;
    if (dialog == nullptr) {
        return false;
    }
    m_template = dialog;

    setWindowTitle(toQString(dialog->caption));
    setWindowFlags(windowFlagsOf(*dialog));
    setFont(dialogFont(*dialog));
    const CDialogUnits units(font());
    createMenu();
    sizeToTemplate(*dialog, units);
    addControls(*dialog, units);
    nameControls(*dialog);
    if (resizable(*dialog)) {
        restoreSize();
    }
    return true;
}

// Keeps the size that placeControls measures growth from, menu included. A dialog with a thick
// frame may grow from there but not shrink below it; any other is fixed at it.
void CDialog::sizeToTemplate(const templates::DialogTemplate& dialog, const CDialogUnits& units) {
    m_templateSize = QSize(units.toPixelsX(dialog.cx), units.toPixelsY(dialog.cy) + m_menuHeight);
    if (resizable(dialog)) {
        setMinimumSize(m_templateSize);
        resize(m_templateSize);
    } else {
        setFixedSize(m_templateSize);
    }
}

void CDialog::addControls(const templates::DialogTemplate& dialog, const CDialogUnits& units) {
    QWidget* previous = nullptr;
    // Radio buttons choose one of their group: the run of controls from one with the group
    // style up to the next, as dialog templates have always told them apart. (Qt alone makes
    // every radio button of a parent one group.)
    QButtonGroup* radios = nullptr;
    for (const templates::ControlTemplate& control : dialog.controls) {
        if ((control.styles & templates::style::kGroup) != 0) {
            radios = nullptr;
        }
        // Controls nobody addresses have negative numbers and may share them.
        Q_ASSERT_X(control.id < 0 || GetDlgItem(control.id) == nullptr, "CDialog",
                   "two controls of a template share a number");
        QWidget* widget = makeControl(control, units);
        widget->move(widget->x(), widget->y() + m_menuHeight);
        // The place is recorded after the shift below the menu, since placeControls applies it as
        // it stands. One entry is added for each template control, in order, which keeps the two
        // lists parallel.
        m_controls.push_back({control.id, widget, widget->geometry()});
        if (control.kind == ControlKind::GroupBox) {
            // A group box made after the controls it surrounds would lie over them and take their
            // mouse clicks, so it goes to the back.
            widget->lower();
        }
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            // For radio buttons A, B, C and D with the group style on A and C, the groups are A
            // with B and C with D. Other controls in between do not end a group unless they carry
            // the style.
            if (radios == nullptr) {
                radios = new QButtonGroup(this);
            }
            radios->addButton(radio);
        }
        connectNotifications(control, widget);
        // Tab goes through the controls in the template's order.
        if (widget->focusPolicy() != Qt::NoFocus) {
            // Controls that take no focus are skipped, so each link joins two neighbours that Tab
            // can really stop at.
            if (previous != nullptr) {
                setTabOrder(previous, widget);
            }
            previous = widget;
        }
    }
}

void CDialog::connectNotifications(const templates::ControlTemplate& control, QWidget* widget) {
    const int id = control.id;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // Qt emits clicked for the user's clicks and keys but not for setChecked, so DDX_Check
        // causes no notification. The id is captured by value, as the lambda outlives this call.
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { OnNotify(id, Notification::Clicked); });
    }
    const bool reportsDoubleClicks =
        control.kind == ControlKind::TreeView ||
        (control.kind == ControlKind::ListBox && (control.styles & style::kNotify) != 0);
    if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && reportsDoubleClicks) {
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this, id] { OnNotify(id, Notification::DoubleClicked); });
    }
    // A choice the user makes; one the program makes (data exchange) says nothing.
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        connect(box, &QComboBox::activated, this,
                [this, id] { OnNotify(id, Notification::SelChanged); });
    }
    // Opening a folder by keyboard is what a double-click on it is, for a tree that
    // fills its items only as they are opened.
    if (auto* tree = qobject_cast<CTreeWidget*>(widget)) {
        connect(tree, &CTreeWidget::openingEmpty, this,
                [this, id] { OnNotify(id, Notification::DoubleClicked); });
        // This signal also comes when the program changes the selection, unlike the combo box's
        // above, so a handler must expect to run while the tree is being filled.
        connect(tree, &QTreeWidget::itemSelectionChanged, this,
                [this, id] { OnNotify(id, Notification::SelChanged); });
    }
}

// Runs after all the controls are made, because a label's index is looked up in m_controls. An
// index beyond the list means there is no label.
void CDialog::nameControls(const templates::DialogTemplate& dialog) {
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        QWidget* widget = m_controls[i].widget;
        widget->setAccessibleName(accessibleNameOf(dialog.controls, i));
        const std::size_t label = labelOf(dialog.controls, i);
        if (auto* text = qobject_cast<QLabel*>(label < m_controls.size() ? m_controls[label].widget
                                                                         : nullptr)) {
            // As its buddy, the widget gets the focus when the user presses the label's mnemonic
            // key.
            text->setBuddy(widget);
        }
    }
}

}  // namespace vorlacue

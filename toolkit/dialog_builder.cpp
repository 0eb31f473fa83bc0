#include "toolkit/dialog_builder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <limits>

#include "toolkit/qt_text.h"
#include "toolkit/tab_columns_delegate.h"
#include "toolkit/tree_ctrl.h"

namespace vorlacue {

namespace style = templates::style;
using templates::ControlKind;
using templates::ControlTemplate;

namespace {

// units * base / divisor, rounded to the nearest pixel.
int scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

bool has(const ControlTemplate& control, std::uint32_t flag) {
    return (control.styles & flag) != 0;
}

Qt::Alignment staticAlignment(const ControlTemplate& control) {
    // Statics draw their text from the top, whatever their height.
    if (has(control, style::kAlignRight)) {
        return Qt::AlignRight | Qt::AlignTop;
    }
    if (has(control, style::kAlignCenter)) {
        return Qt::AlignHCenter | Qt::AlignTop;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

QWidget* makeWidget(const ControlTemplate& control, QWidget* parent, QWidget* made) {
    const QString text = toQString(control.text);
    if (made != nullptr && control.kind != ControlKind::ListBox) {
        return made;
    }
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, parent);
            // Enter presses the template's default button and nothing else: a button does
            // not become the default by taking the focus.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, parent);
            // Qt cuts a field's text at 32,767 characters by default; a title or a path may
            // be longer, and an edit that is confirmed unchanged must give it back whole.
            edit->setMaxLength(std::numeric_limits<int>::max());
            edit->setFrame(has(control, style::kBorder));
            return edit;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(staticAlignment(control));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            return label;
        }
        case ControlKind::GroupBox: {
            // Only a frame drawn behind its neighbours: they are the dialog's children, not
            // its, and clicks pass through it to them.
            auto* group = new QGroupBox(text, parent);
            // The frame's top line runs through the middle of the title, which sits just
            // inside the left edge, so the frame encloses all of its template height.
            group->setStyleSheet(QStringLiteral(
                "QGroupBox { border: 1px solid palette(mid); border-radius: 2px;"
                " margin-top: 0.5em; }"
                "QGroupBox::title { subcontrol-origin: margin; left: 0.5em; padding: 0 2px; }"));
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            return group;
        }
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
        case ControlKind::RadioButton:
            return new QRadioButton(text, parent);
        case ControlKind::ListBox: {
            QWidget* widget = made != nullptr ? made : new QListView(parent);
            auto* list = qobject_cast<QAbstractItemView*>(widget);
            if (list == nullptr) {
                return widget;
            }
            list->setTabKeyNavigation(false);  // Tab moves on to the next control
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            list->setVerticalScrollBarPolicy(
                has(control, style::kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            if (!has(control, style::kBorder)) {
                list->setFrameShape(QFrame::NoFrame);
            }
            if (has(control, style::kUseTabStops)) {
                list->setItemDelegate(new CTabColumnsDelegate(list));
            }
            return widget;
        }
        case ControlKind::TreeView: {
            auto* tree = new CTreeWidget(parent);
            tree->setHeaderHidden(true);
            tree->setUniformRowHeights(true);
            tree->setHasLines(has(control, style::kHasLines));
            tree->setRootIsDecorated(has(control, style::kHasButtons) ||
                                     has(control, style::kLinesAtRoot));
            tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
            if (!has(control, style::kBorder)) {
                tree->setFrameShape(QFrame::NoFrame);
            }
            return tree;
        }
        case ControlKind::ComboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(false);
            return box;
        }
    }
    return new QWidget(parent);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    // The average width is that of the 52 Latin letters, rounded as dialog layouts always
    // have been. The font's own average (QFontMetrics::averageCharWidth) counts narrow
    // punctuation and digits too, and in the wide fonts of Linux desktops comes out so small
    // that labels like "Title:" no longer fit their template space.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = qMax(1, (letters / 26 + 1) / 2);
    m_baseY = qMax(1, metrics.height());
}

int CDialogUnits::toPixelsX(int units) const {
    return scale(units, m_baseX, 4);
}

int CDialogUnits::toPixelsY(int units) const {
    return scale(units, m_baseY, 8);
}

QRect CDialogUnits::toPixels(int x, int y, int cx, int cy) const {
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(cx), toPixelsY(cy));
}

QFont dialogFont(const templates::DialogTemplate& dialog) {
    if (dialog.fontFace == u"System") {
        return QApplication::font();
    }
    return QFont(toQString(dialog.fontFace), dialog.fontPoints);
}

QWidget* createControl(const ControlTemplate& control, const CDialogUnits& units, QWidget* parent,
                       QWidget* made) {
    QWidget* widget = makeWidget(control, parent, made);
    if (control.id > 0) {
        widget->setObjectName(QString::number(control.id));
    }
    QRect place = units.toPixels(control.x, control.y, control.cx, control.cy);
    // A check box's text runs on past its box: in a font wider than the template's it would
    // be cut off, so the control takes the width its text needs, as far as the dialog has.
    if (control.kind == ControlKind::CheckBox || control.kind == ControlKind::RadioButton) {
        const int needed = widget->sizeHint().width();
        const int room = parent->width() - place.x() - units.toPixelsX(2);
        place.setWidth(qMax(place.width(), qMin(needed, room)));
    }
    widget->setGeometry(place);
    const bool passive =
        control.kind == ControlKind::Static || control.kind == ControlKind::GroupBox;
    // Tab reaches only tab stops; a click still focuses any control that takes input.
    if (passive) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else {
        widget->setFocusPolicy(has(control, style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    }
    widget->setEnabled(!has(control, style::kDisabled));
    if (has(control, style::kHidden)) {
        widget->hide();
    }
    return widget;
}

std::size_t labelOf(std::span<const ControlTemplate> controls, std::size_t index) {
    const ControlTemplate& control = controls[index];
    const bool textless =
        control.kind == ControlKind::Edit || control.kind == ControlKind::ListBox ||
        control.kind == ControlKind::TreeView || control.kind == ControlKind::ComboBox;
    if (!textless) {
        return controls.size();
    }
    // Further away than a line's height, a static belongs to something else.
    constexpr int kNear = 8;
    std::size_t beside = controls.size();
    std::size_t above = controls.size();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlTemplate& label = controls[i];
        if (label.kind != ControlKind::Static || label.text.empty()) {
            continue;
        }
        const bool sameLine = label.y < control.y + control.cy && control.y < label.y + label.cy;
        const bool sameColumn = label.x < control.x + control.cx && control.x < label.x + label.cx;
        const int gapLeft = control.x - (label.x + label.cx);
        const int gapAbove = control.y - (label.y + label.cy);
        if (sameLine && gapLeft >= 0 && gapLeft <= kNear &&
            (beside == controls.size() || label.x > controls[beside].x)) {
            beside = i;
        }
        if (sameColumn && gapAbove >= 0 && gapAbove <= kNear &&
            (above == controls.size() || label.y > controls[above].y)) {
            above = i;
        }
    }
    return beside != controls.size() ? beside : above;
}

QString accessibleNameOf(std::span<const ControlTemplate> controls, std::size_t index) {
    const ControlTemplate& control = controls[index];
    if (!control.accessibleName.empty()) {
        return toQString(control.accessibleName);
    }
    const std::size_t label = labelOf(controls, index);
    QString text = toQString(label < controls.size() ? controls[label].text : control.text);
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
    }
    return text.trimmed();
}

}  // namespace vorlacue

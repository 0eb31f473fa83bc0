// Turning dialog templates into Qt widgets.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <cstddef>
#include <span>

#include "toolkit/templates/dialog_template.h"

class QWidget;

namespace vorlacue {

// Dialog units of one font: a quarter of its average character width across, an eighth of
// its line height down, so a template keeps its proportions in whatever font it is shown.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int cx, int cy) const;

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};

// The font a template asks for. Its "System" face is the desktop's own user-interface font,
// at the size the desktop chose for it.
QFont dialogFont(const templates::DialogTemplate& dialog);

// Makes one control of a template as a child of parent, placed and sized in pixels. Its
// object name is its number (statics without one keep an empty name). A widget made by the
// dialog's own factory for the control's kind comes as made, a child of parent: it takes the
// control's place, and a list box the template's list styles.
QWidget* createControl(const templates::ControlTemplate& control, const CDialogUnits& units,
                       QWidget* parent, QWidget* made = nullptr);

// The static that labels control index of a template: for a field, list or tree, the static
// just left of it on the same line, or else the one just above it. The template's size when
// there is none, or when the control shows a text of its own.
std::size_t labelOf(std::span<const templates::ControlTemplate> controls, std::size_t index);

// The name assistive technology gives control index: the template's own name for it, or its
// text, or the text of its label without the colon.
QString accessibleNameOf(std::span<const templates::ControlTemplate> controls, std::size_t index);

}  // namespace vorlacue

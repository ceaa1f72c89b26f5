/*
 * Takes over a single primitive, the focus rectangle, and passes the others to the wrapped style.
 * The background the mark lies on is found first, then a colour that shows against it, then the
 * ring is filled as plain rectangles.
 */
#include "ui/window/common/FocusStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>

#include "ui/window/common/Theme.h"

namespace {

constexpr int kWidth = 2;
// The guidelines' least contrast for the parts of a control that tell its state.
constexpr double kMarkContrast = 3.0;

QColor MarkColour(const QPalette& palette, const QColor& background) {
    const QColor highlight = palette.color(QPalette::Highlight);
    if (ContrastRatio(highlight, background) >= kMarkContrast) return highlight;
    const QColor text = palette.color(QPalette::WindowText);
    return Legible(text, background, kMarkContrast);
}

}  // namespace

FocusStyle::FocusStyle(const QString& key) : QProxyStyle(key) {}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameFocusRect)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Focus gained by a mouse click lacks this state, so no mark appears then.
    if (!(option->state & State_KeyboardFocusChange)) return;
    // Item views paint their rows on Base, other widgets stand on Window; a valid colour in the
    // option itself overrides both.
    QColor background = option->palette.color(
        qobject_cast<const QAbstractItemView*>(widget) != nullptr ? QPalette::Base
                                                                  : QPalette::Window);
    if (const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        focus != nullptr && focus->backgroundColor.isValid())
        background = focus->backgroundColor;
    // A tool button is framed at its edge, clear of its picture; other marks a pixel outside
    // the text they surround, within the control.
    QRect frame = option->rect.adjusted(-1, -1, 1, 1);
    if (qobject_cast<const QToolButton*>(widget) != nullptr) frame = widget->rect();
    if (widget != nullptr) frame &= widget->rect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(MarkColour(option->palette, background));
    // A 20 x 10 frame less its 16 x 6 inside leaves a ring 2 pixels wide; a frame under 5 pixels
    // in either direction is filled whole.
    const QRegion ring =
        QRegion(frame).subtracted(QRegion(frame.adjusted(kWidth, kWidth, -kWidth, -kWidth)));
    for (const QRect& part : ring) painter->drawRect(part);
    painter->restore();
}

void InstallFocusStyle() {
    // The name is read before setStyle, which deletes the old style and takes ownership of the new
    // one.
    QApplication::setStyle(new FocusStyle(QApplication::style()->name()));
}

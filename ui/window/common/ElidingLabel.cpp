/*
 * Hints a width of 0, so a long text cannot widen the layout, and cuts the text at paint time to
 * the width the label was given, drawing it through the style instead of QLabel's own painting.
 */
#include "ui/window/common/ElidingLabel.h"

#include <QPainter>
#include <QStyle>

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const {
    return {0, QLabel::sizeHint().height()};
}

QString ElidingLabel::shownText() const {
    // Only the first line: a version with line breaks would make the bar taller.
    const QString line = text().section(u'\n', 0, 0);
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    const QString shown = shownText();
    // Empty when nothing was cut, which also clears an earlier tooltip; a text of several lines
    // differs from its first and gets one.
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip) setToolTip(tip);
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), alignment(), palette(), isEnabled(), shown,
                          foregroundRole());
}

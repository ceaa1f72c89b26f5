/*
 * Sets the button's geometry on construction, then again whenever the filtered group is resized;
 * as the group's child, it goes with the group.
 */
#include "ui/window/common/BarButtonPlacer.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr int kFrame = 2;  // the group box's frame

}  // namespace

BarButtonPlacer::BarButtonPlacer(QWidget* group, QWidget* button, int height)
    : QObject(group), m_button(button), m_height(height) {
    group->installEventFilter(this);
    place(group);
}

bool BarButtonPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) place(static_cast<QWidget*>(watched));
    return false;
}

void BarButtonPlacer::place(QWidget* group) {
    // A 200 x 100 group and height 20 give 2, 78, 196 x 20.
    m_button->setGeometry(kFrame, group->height() - kFrame - m_height, group->width() - 2 * kFrame,
                          m_height);
}

/*
 * Ahead of each paint of the group, renders the parent into a pixmap and draws it on the group;
 * returning false lets the group then paint itself on top.
 */
#include "ui/window/common/OpaqueGroup.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

OpaqueGroup::OpaqueGroup(QWidget* group) : QObject(group) {
    group->installEventFilter(this);
}

bool OpaqueGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        auto* group = static_cast<QWidget*>(watched);
        const qreal ratio = group->devicePixelRatioF();
        QPixmap under(group->size() * ratio);
        under.setDevicePixelRatio(ratio);
        under.fill(Qt::transparent);
        // Without DrawChildren the sibling behind stays out, and the group is not rendered again
        // from its own paint.
        group->parentWidget()->render(&under, QPoint(), QRegion(group->geometry()),
                                      QWidget::DrawWindowBackground);
        QPainter(group).drawPixmap(0, 0, under);
    }
    return false;
}

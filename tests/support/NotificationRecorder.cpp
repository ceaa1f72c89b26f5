/*
 * Turns incoming DeviceEvents into a list of codes and a signal; both waits succeed at once when
 * codes kept since the last clear() already satisfy them.
 */
#include "NotificationRecorder.h"

#include <QTest>

NotificationRecorder::NotificationRecorder(QObject* parent)
    : QObject(parent), m_registration(this) {}

bool NotificationRecorder::waitFor(int code, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_codes.contains(code); }, timeoutMs);
}

bool NotificationRecorder::waitForCount(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_codes.size() >= count; }, timeoutMs);
}

bool NotificationRecorder::event(QEvent* e) {
    if (e->type() != DeviceEvent::eventType()) return QObject::event(e);
    const int code = static_cast<DeviceEvent*>(e)->code();
    // Recorded before the signal, so a connected slot already finds it in codes().
    m_codes.append(code);
    emit received(code);
    return true;
}

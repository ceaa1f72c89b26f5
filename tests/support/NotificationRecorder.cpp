/*
 * Fills the lists that codes() and the waits read. Each wait tests its condition while
 * QTest::qWaitFor runs the event loop, so a condition already met ends it at once.
 */
#include "NotificationRecorder.h"

#include <QTest>
#include <algorithm>

NotificationRecorder::NotificationRecorder(QObject* parent) : QObject(parent) {
    connect(&m_receiver, &DeviceReceiver::notified, this, [this](const DeviceNotice& notice) {
        // Stored before received is emitted, so a directly connected slot already finds the notice
        // in notices().
        m_notices.append(notice);
        emit received(notice.code);
    });
    // The maximum never falls back: after tickets 5 and 3 it stays 5, and waitForEnd(4) holds.
    connect(&m_receiver, &DeviceReceiver::idle, this,
            [this](quint64, quint64 ticket) { m_endedTicket = std::max(m_endedTicket, ticket); });
    connect(&m_receiver, &DeviceReceiver::progress, this,
            [this](quint64, const WaitProgress& progress) { m_progress.append(progress); });
}

QList<int> NotificationRecorder::codes() const {
    QList<int> codes;
    for (const DeviceNotice& notice : m_notices) codes.append(notice.code);
    return codes;
}

bool NotificationRecorder::waitFor(int code, int timeoutMs) {
    return QTest::qWaitFor([&] { return codes().contains(code); }, timeoutMs);
}

bool NotificationRecorder::waitForCount(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_notices.size() >= count; }, timeoutMs);
}

bool NotificationRecorder::waitForEnd(quint64 ticket, int timeoutMs) {
    return QTest::qWaitFor([&] { return m_endedTicket >= ticket; }, timeoutMs);
}

// A test receiver of the worker's notifications, through the program's own DeviceReceiver:
// records every notification in the order it arrives, and the tickets of the commands the
// worker has told it ended. Lives on the test's (UI) thread; notifications reach it through the
// event loop, so waiting means running that loop.
#pragma once

#include <QList>
#include <QObject>

#include "device/DeviceReceiver.h"

class NotificationRecorder : public QObject {
    Q_OBJECT
public:
    explicit NotificationRecorder(QObject* parent = nullptr);

    // The handle to give the worker (as owner or as the upload window).
    ReceiverHandle handle() const { return m_receiver.handle(); }

    QList<int> codes() const;
    const QList<DeviceNotice>& notices() const { return m_notices; }
    // The last notification recorded; empty when none is.
    DeviceNotice last() const { return m_notices.isEmpty() ? DeviceNotice() : m_notices.last(); }
    void clear() { m_notices.clear(); }

    // The highest ticket the worker has said it ended (0: none).
    quint64 endedTicket() const { return m_endedTicket; }
    // Long waits told so far.
    const QList<WaitProgress>& progress() const { return m_progress; }

    // Runs the event loop until code is among the codes recorded since the last clear(),
    // or timeoutMs has passed; true when it is.
    bool waitFor(int code, int timeoutMs = 5000);
    // Runs the event loop until at least count codes are recorded since the last clear().
    bool waitForCount(int count, int timeoutMs = 5000);
    // Runs the event loop until the worker has said the command of ticket ended.
    bool waitForEnd(quint64 ticket, int timeoutMs = 5000);

signals:
    void received(int code);

private:
    QList<DeviceNotice> m_notices;
    QList<WaitProgress> m_progress;
    quint64 m_endedTicket = 0;
    DeviceReceiver m_receiver;  // after the data it fills: unregisters first
};

// A test receiver of the worker's notifications: records every DeviceEvent code in the
// order it arrives. Lives on the test's (UI) thread; notifications reach it through the
// event loop, so waiting means running that loop.
#pragma once

#include <QList>
#include <QObject>

#include "device/DeviceEvents.h"

class NotificationRecorder : public QObject {
    Q_OBJECT
public:
    explicit NotificationRecorder(QObject* parent = nullptr);

    // The handle to give the worker (as owner or as HfwUpgrade).
    ReceiverHandle handle() const { return m_registration.handle(); }

    QList<int> codes() const { return m_codes; }
    void clear() { m_codes.clear(); }

    // Runs the event loop until code is among the codes recorded since the last clear(),
    // or timeoutMs has passed; true when it is.
    bool waitFor(int code, int timeoutMs = 5000);
    // Runs the event loop until at least count codes are recorded since the last clear().
    bool waitForCount(int count, int timeoutMs = 5000);

signals:
    void received(int code);

protected:
    bool event(QEvent* e) override;

private:
    QList<int> m_codes;
    ReceiverRegistration m_registration;  // after the data it guards: unregisters first
};

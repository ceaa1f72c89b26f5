// The one receiver of the exchange worker's posted events: a QObject registered for as long as
// it lives, which turns each event into a signal on its thread. Whoever gives a worker commands
// (the windows, ulvarn-cli, the tests) listens through one of these; any number may live at
// once, one per role (owner, upload window) and per worker.
#pragma once

#include <QObject>

#include "device/DeviceEvents.h"

class DeviceReceiver : public QObject {
    Q_OBJECT

public:
    explicit DeviceReceiver(QObject* parent = nullptr);

    // The handle to give a worker, as owner or as the receiver of the upload's notifications.
    ReceiverHandle handle() const { return m_registration.handle(); }

signals:
    // A notification, with the results as they stood when it was posted.
    void notified(const DeviceNotice& notice);
    // The worker of serial source has ended the command given under ticket.
    void idle(quint64 source, quint64 ticket);
    // A long wait of the worker of serial source, or its end (transaction 0).
    void progress(quint64 source, const WaitProgress& progress);

protected:
    bool event(QEvent* e) override;

private:
    ReceiverRegistration m_registration{this};
};

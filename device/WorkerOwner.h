// Holds the exchange worker of one link: creates it, hands it commands, follows what it posts
// and releases it. The window's connection, its upload and recovery, the connection dialog's
// detection, ulvarn-cli and the tests each hold their worker through one; nothing here is
// shared between owners.
//
//     WorkerOwner owner;
//     connect(&owner, &WorkerOwner::notified, this, &Controller::onNotice);
//     owner.start(port, speed);  // cmdOpen: ntPortOpened or ntPortFailed follows
//     owner.give(WorkerCommand::readVersion());
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

#include "device/COMThreadUnit.h"
#include "device/DeviceReceiver.h"

class WorkerOwner : public QObject {
    Q_OBJECT

public:
    explicit WorkerOwner(QObject* parent = nullptr);
    // A worker still there ends without a word to the module, as at the program's end.
    ~WorkerOwner() override;
    // Ends a worker still there so, at once; released() is not told.
    void abandon();

    // The waits of the workers it creates; the protocol's unless a test shortens them.
    void setTiming(const ExchangeTiming& timing) { m_timing = timing; }
    const ExchangeTiming& timing() const { return m_timing; }
    // Creates the worker with cmdOpen in its slot; a worker already there is released first.
    TCOMThread* start(const QString& port, int speed);
    // The current worker; nullptr while there is none.
    TCOMThread* worker() const { return m_worker.get(); }
    // Gives the current worker the command; nothing without one.
    void give(const WorkerCommand& command);
    // The last command given has ended and its notifications have been handed on.
    bool idle() const { return m_worker && m_endedTicket == m_givenTicket; }
    // Sends cmdDisconnect ("+rb"), waits for the worker to end (blocking: a command that runs
    // finishes first) and destroys it, then tells released(). Nothing without a worker.
    void release();
    // As release(), without waiting: the worker gets cmdDisconnect ("+rb"), or with goodbye
    // false is told to end without a word to the module, and is destroyed once it has ended;
    // released() tells so. Until then retiring() holds, and its port is still open. Its late
    // notifications are dropped at once. Nothing without a worker.
    void retire(bool goodbye = true);
    bool retiring() const { return !m_retiring.empty(); }

    // Installed in every worker when its port has opened, before ntPortOpened is handed on.
    void setLog(TLogNotify log) { m_log = std::move(log); }
    // The current worker's last notification; empty before its first.
    const DeviceNotice& lastNotice() const { return m_lastNotice; }
    // Where the worker posts to; notifications posted here from elsewhere (source 0) are
    // handed on too.
    ReceiverHandle handle() const { return m_receiver.handle(); }

signals:
    void started();
    // A notification of the current worker, or of nobody known; late ones of a released worker
    // are dropped.
    void notified(const DeviceNotice& notice);
    // The last command given has ended (idle() holds).
    void commandEnded();
    // A long wait of the current worker, or its end (transaction 0).
    void progress(const WaitProgress& progress);
    // The worker has been destroyed; every line it logged has been handed over.
    void released();

private:
    void onNotified(const DeviceNotice& notice);
    void onIdle(quint64 source, quint64 ticket);
    void onProgress(quint64 source, const WaitProgress& now);
    bool current(quint64 source) const { return m_worker && source == m_worker->Serial(); }
    void reapRetired();

    DeviceReceiver m_receiver;
    TLogNotify m_log;
    ExchangeTiming m_timing;
    DeviceNotice m_lastNotice;
    quint64 m_givenTicket = 0;
    quint64 m_endedTicket = 0;
    QTimer* m_reaper = nullptr;  // looks for retired workers that have ended
    std::vector<std::unique_ptr<TCOMThread>> m_retiring;
    std::unique_ptr<TCOMThread> m_worker;  // last: ends before what it posts to
};

// One connection to a module, as the main window holds it: the worker created with AutoOpen,
// the log receiver installed once the port is open, and the program's disconnect at the end.
// Waits run a local event loop under a guard timer longer than the worker's own retries; a
// notification that has come wins over an interrupt or a guard that comes with it.
#pragma once

#include <QQueue>
#include <QStringList>
#include <mutex>

#include "device/DeviceReceiver.h"
#include "device/WorkerOwner.h"

class ExchangeLog;

class Session {
public:
    // Codes no worker posts: the guard timer ran out first.
    static constexpr int kNoOutcome = -1;
    // A command that posts nothing on success has ended.
    static constexpr int kIdle = -2;
    // The user interrupted the wait (Ctrl+C, SIGTERM, SIGHUP).
    static constexpr int kInterrupted = -3;

    static constexpr int kGuardMarginMs = 10000;

    // How a wait ended: a notification (its code, and what it carried), or one of the codes
    // above with an empty notification.
    struct Outcome {
        int code = kNoOutcome;
        DeviceNotice notice;
    };

    Session(const QString& port, int speed, ExchangeLog* log, ExchangeTiming timing = {});
    ~Session();  // disconnects
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits for the outcome of the worker's cmdOpen: ntPortOpened, ntPortFailed, or kNoOutcome
    // and kInterrupted as Run gives them. The log receiver is in place once the port is open.
    Outcome Open();
    // Every line handed to the port since the port opened, in order, repeats included.
    QStringList SentLines() const;

    // Gives the command and waits for the owner's next notification; kNoOutcome when the
    // guard, set by the transactions the command runs at most, ran out.
    Outcome Run(const WorkerCommand& command);
    // For a command that posts nothing on success: kIdle once it has ended, else the
    // notification that came first.
    Outcome RunUntilIdle(const WorkerCommand& command);
    // Gives an upload command (its notifications come to uploadHandle()) and waits for one.
    Outcome RunUpload(const WorkerCommand& command, int transactions);
    // Waits for the upload receiver's next notification. The first interrupt lets the line in
    // flight finish (the caller stops after it); only a second one ends the wait.
    Outcome WaitUpload(int transactions);

    TCOMThread& worker() { return *m_owner.worker(); }
    ReceiverHandle uploadHandle() const { return m_upload.handle(); }

    // cmdDisconnect ("+rb"), then waits for the worker to end and releases it; the log
    // gets every line the worker gave.
    void Disconnect();

private:
    // How long a command of so many transactions may take before it counts as lost.
    int GuardFor(int transactions) const {
        return transactions * m_timing.TransactionMs() + kGuardMarginMs;
    }
    Outcome Wait(QQueue<DeviceNotice>& box, int guardMs, bool untilIdle, int interruptsToEnd = 1);
    // Prints the attempt of a reply awaited long, once per attempt.
    void ReportProgress(const WaitProgress& now);

    ExchangeLog* m_log;
    const ExchangeTiming m_timing;
    mutable std::mutex m_sentLock;  // the worker's thread adds, the tool's reads
    QStringList m_sent;
    QQueue<DeviceNotice> m_ownerBox;
    QQueue<DeviceNotice> m_uploadBox;
    WaitProgress m_reported;  // the attempt last printed
    DeviceReceiver m_upload;
    WorkerOwner m_owner;  // after what its worker reports to: ends first
};

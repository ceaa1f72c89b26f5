// One connection to a module, as the main window holds it: the worker created with the
// session's own receiver as owner and AutoOpen, the log receiver installed once the port is
// open, and the program's disconnect at the end. Waits run a local event loop under a guard
// timer longer than the worker's own retries; a notification that has come wins over an
// interrupt that comes with it.
#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <memory>
#include <mutex>

#include "device/COMThreadUnit.h"
#include "device/DeviceEvents.h"

class ExchangeLog;

// Receives the worker's notifications for one role (owner or upload window).
class Mailbox : public QObject {
    Q_OBJECT

public:
    Mailbox() = default;
    ReceiverHandle handle() const { return m_registration.handle(); }
    bool empty() const { return m_codes.isEmpty(); }
    int take() { return m_codes.dequeue(); }

signals:
    void arrived();

protected:
    bool event(QEvent* e) override;

private:
    QQueue<int> m_codes;
    ReceiverRegistration m_registration{this};  // last: unregisters first
};

class Session {
public:
    // A code no worker posts: the guard timer ran out first.
    static constexpr int kNoOutcome = -1;
    // A command that posts nothing on success has ended.
    static constexpr int kIdle = -2;
    // The user interrupted the wait (Ctrl+C, SIGTERM, SIGHUP).
    static constexpr int kInterrupted = -3;

    static constexpr int kGuardMarginMs = 10000;

    Session(const QString& port, int speed, ExchangeLog* log, ExchangeTiming timing = {});
    ~Session();  // disconnects
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits for the outcome of the worker's cmdOpen: ntPortOpened, ntPortFailed, or kNoOutcome
    // and kInterrupted as Run gives them.
    int Open();
    // Installs the log receiver; called once the port is open, while the worker is idle.
    void InstallLog();
    // Every line handed to the port since InstallLog, in order, repeats included.
    QStringList SentLines() const;

    // Gives the command and waits for the owner's next notification; kNoOutcome when the
    // guard, set by the transactions the command runs at most, ran out.
    int Run(int command);
    // For a command that posts nothing on success: kIdle once the worker is idle, else the
    // notification that came first.
    int RunUntilIdle(int command);
    // Waits for the upload receiver's next notification. The first interrupt lets the line in
    // flight finish (the caller stops after it); only a second one ends the wait.
    int WaitUpload(int transactions);

    TCOMThread& worker() { return *m_worker; }
    ReceiverHandle uploadHandle() const { return m_upload.handle(); }

    // cmdDisconnect ("+rb"), then waits for the worker to end and releases it; the log
    // gets every line the worker gave.
    void Disconnect();

private:
    // The most transactions a command of the connection runs.
    static int TransactionsOf(int command);
    int GuardFor(int transactions) const {
        return transactions * m_worker->Timing().TransactionMs() + kGuardMarginMs;
    }
    int Wait(Mailbox& box, int guardMs, bool untilIdle, int interruptsToEnd = 1);
    // Prints the attempt of a reply awaited long, once per attempt.
    void ReportProgress();

    ExchangeLog* m_log;
    mutable std::mutex m_sentLock;  // the worker's thread adds, the tool's reads
    QStringList m_sent;
    Mailbox m_owner;
    Mailbox m_upload;
    WaitProgress m_reported;               // the attempt last printed
    std::unique_ptr<TCOMThread> m_worker;  // after the mailboxes: ends before they go
};

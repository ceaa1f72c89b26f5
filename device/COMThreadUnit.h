// The exchange worker: the only code that talks to the module. One per connection.
//
// Callers hand it work through a single-slot mailbox: Give puts a command's code and its
// parameters into the slot in one step and returns at once. The worker takes them together,
// runs the exchange on its own thread and posts one notification (DeviceEvents.h) per outcome,
// its results with it; after every command it tells its owner that it has ended the command.
#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "device/AnswerMatcher.h"
#include "device/COMUtils.h"
#include "device/DeviceEvents.h"
#include "device/WorkerCommand.h"

// Direction marks passed to the log receiver.
inline constexpr char kMarkSeparator[] = "$$$";
inline constexpr char kMarkSent[] = "#com<<-";
inline constexpr char kMarkReply[] = "@com->>";
inline constexpr char kMarkTimeout[] = "@com->> >>";
// An answer to an earlier line (or to an earlier send of the line now waiting) that came
// after its wait, and bytes that answer no line: never taken for a later line's reply.
inline constexpr char kMarkStale[] = "@com->> late";
// A speed detection sets the line to the speed named in the text.
inline constexpr char kMarkLineSpeed[] = "$$$ baud";

// The protocol's waits. The defaults are the module's; tests that do not measure the
// schedule itself pass shorter ones.
struct ExchangeTiming {
    int attempts = 4;        // sends of one transaction: the first and up to three repeats
    int replyMs = 5000;      // wait for "OK" after each send
    int bootMs = 200;        // wait for any answer to "+BL"
    int disconnectMs = 100;  // wait for the answer to "+rb"
    int pollMs = 50;         // longest sleep between looks at the slot or the port
    int probeMs = 300;       // wait for "OK" to each "+sp" of a speed detection

    // The longest one transaction can take: every attempt waits out its reply.
    constexpr int TransactionMs() const { return attempts * replyMs; }
};

class TCOMThread;

// The log receiver; called on the worker's thread, one line at a time, in order.
using TLogNotify =
    std::function<void(TCOMThread* Sender, const QString& aLog, const QString& aDir)>;

class TCOMThread {
public:
    // Starts the thread once everything is set; with AutoOpen the slot holds cmdOpen.
    TCOMThread(ReceiverHandle AOwner, const QString& APort, int ASpeed, bool AutoOpen,
               ExchangeTiming timing = {});
    // Tells a running thread to terminate, waits for it, and closes the port if still open.
    ~TCOMThread();
    TCOMThread(const TCOMThread&) = delete;
    TCOMThread& operator=(const TCOMThread&) = delete;

    // Installs the log receiver; called while the worker is idle.
    void SetLog(TLogNotify newLOG);

    // Puts the command's code and parameters into the slot in one step and wakes the worker
    // at once; the ticket it is given under (the owner is told when the command has ended).
    // A command given before the worker took the last one replaces it. While cmdDisconnect
    // waits in the slot, a running exchange is cut short: its waits end within one poll and its
    // outcome is not posted, since nobody is waiting for it any more.
    quint64 Give(const WorkerCommand& command);
    // The slot's code. Written alone, the command takes the parameters the properties below
    // hold.
    int Command() const;
    quint64 setCommand(int code);
    // The ticket of the command given last.
    quint64 LastTicket() const;
    // A command waits in the slot or is running.
    bool Busy() const;

    QString Port() const;
    int Speed() const;
    // Why cmdOpen failed (kind None after a successful open).
    PortError OpenError() const;
    // The device behind the open port has gone (an adapter pulled out): the exchange that
    // saw it failed at once, and so does every later one. When the worker notices it while
    // idle, it posts ntExchangeError to the owner.
    bool DeviceGone() const;
    // Why the last failed transaction failed; None while every transaction succeeded.
    ExchangeFailure LastFailure() const;
    // The running transaction, read from any thread; transaction 0 while none runs.
    WaitProgress Progress() const;
    const ExchangeTiming& Timing() const { return FTiming; }
    // Unique per worker for the program's run; carried by every notification it posts.
    quint64 Serial() const { return FSerial; }
    QString DevVer() const;
    void setDevVer(const QString& value);
    QString StrPar() const;
    void setStrPar(const QString& value);
    QString StrCom() const;
    void setStrCom(const QString& value);
    QString StrHS() const;
    void setStrHS(const QString& value);
    QString StrFw() const;
    void setStrFw(const QString& value);
    bool VerBef33() const;
    void setVerBef33(bool value);
    ReceiverHandle HfwUpgrade() const;
    void setHfwUpgrade(ReceiverHandle value);
    // After ntSpeedDetected: the speed that confirmed "+sp", 0 when none did.
    int DetectedSpeed() const;

    // Thread control, as the platform's thread class gives it.
    void Terminate();
    bool Terminated() const;
    // Waits until the thread has ended; false when timeoutMs (-1: no limit) ran out first.
    bool WaitFor(int timeoutMs = -1);
    bool Finished() const;

private:
    // The parameters a command uses, taken together with its code.
    struct Slot {
        int code = 0;
        quint64 ticket = 0;
        QString strPar;
        QString strCom;
        QString strHS;
        QString strFw;
        bool verBef33 = false;
        ReceiverHandle hfwUpgrade = kNoReceiver;
        int skipSpeed = 0;
    };

    void Execute();
    // Empties the slot and returns what the command needs; called with FLock held.
    Slot TakeSlot();

    // How a reply wait ended.
    enum class WaitEnd { Reply, TimedOut, Aborted, Gone };

    // Line primitives. Answers are matched to the lines in the order sent (AnswerMatcher):
    // BeginLine before the first send of a line, SendLine for each send.
    void BeginLine();
    bool SendLine(const QString& line);
    // Waits for the answer "OK" to the line now waiting. ownByte: a byte of its own answer
    // came; heard: any byte came. The wait runs from start.
    WaitEnd WaitReply(
        int timeoutMs, QString& reply, bool* ownByte = nullptr, bool* heard = nullptr,
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    bool SendAndConfirm(const QString& line);
    bool SendAndRead(const QString& line, QString& reply);
    // Reads out what is queued before a line goes: answers owed to earlier lines, logged as
    // late, and bytes that belong to no line.
    void DrainStale();
    // Takes one read's bytes; false when there were none.
    bool Feed(const std::string& chunk);
    // Logs the late answers taken so far: those that came before the line's answer, or after.
    void LogLate(bool afterLineAnswer);
    // Logs the bytes read since the last time that are no line's answer "OK", unless they
    // are only line ends.
    void LogStale();
    // Logs the line's answer "OK" and gives its value.
    void TakeReply(QString& reply);
    bool Aborting() const;
    // Looks for a vanished device while idle; posts ntExchangeError once when it has gone.
    void WatchIdlePort();

    void Log(const QString& text, const char* mark);
    // The notification of code with the results as they stand; called with FLock held.
    DeviceNotice NoticeOf(int code) const;
    void Post(ReceiverHandle to, int code);
    // Tells the owner where a long wait stands once it is due (kWaitNoticeAfterMs into the
    // transaction, then at every attempt), and when such a transaction ends.
    void AnnounceProgress();
    // Milliseconds until the running transaction's progress is due to be told; -1: not due.
    int ProgressDueInMs() const;
    std::string ToWire(const QString& text);
    QString FromWire(const std::string& bytes);

    // Handlers; each gets the parameters taken with its code.
    void DoOpen();
    void DoDisconnect();
    void DoReadVersion();
    void DoReadSettings(const Slot& taken);
    void DoWriteSettings(const Slot& taken);
    void DoBootloader(const Slot& taken);
    void DoErase(const Slot& taken);
    void DoWriteBlock(const Slot& taken);
    void DoDetectSpeed(const Slot& taken);

    const quint64 FSerial;
    const QString FPort;
    const ReceiverHandle FHOwner;
    const int FSpeed;
    const ExchangeTiming FTiming;
    // Used on the worker's thread only (and by the destructor after the thread has ended).
    PortHandle FHPort = INVALID_PORT_HANDLE;
    // Which line each answer belongs to.
    AnswerMatcher FMatcher;
    std::vector<AnswerMatcher::Answer> FLate;  // read, not logged yet

    mutable std::mutex FLock;  // guards everything below
    std::condition_variable FWake;
    int FCommand = 0;
    quint64 FTicket = 0;  // of the command in the slot
    quint64 FLastTicket = 0;
    TLogNotify OnLog;
    QString FDevVersion;
    QString FStrPar;
    QString FStrCom;
    QString FStrHS;
    bool FverBef33 = false;
    ReceiverHandle FHfwUpgrade = kNoReceiver;
    QString FStrFw;
    PortError FOpenError;
    bool FRunning = false;  // a handler is running
    bool FGone = false;
    ExchangeFailure FLastFailure = ExchangeFailure::None;
    int FSkipSpeed = 0;
    int FDetectedSpeed = 0;
    quint64 FTransactions = 0;
    WaitProgress FProgress;  // waitedMs is counted from FProgressStart when read
    std::chrono::steady_clock::time_point FProgressStart;
    int FProgressTold = 0;  // the attempt last told the owner; 0: none of this transaction
    bool FTerminated = false;
    bool FFinished = false;
    std::condition_variable FEnded;

    std::thread FThread;  // last: starts after all of the above is set
};

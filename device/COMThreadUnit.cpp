#include "device/COMThreadUnit.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "device/LineSpeeds.h"
#include "device/LineText.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads of bytes left over from earlier exchanges before a line goes out: enough for anything
// a module sends, bounded for a device that never stops sending.
constexpr int kStaleReads = 8;

// Earlier lines never owe a line as many answers as it has sends: its last one is always
// answered for itself, so lines that are never answered cannot stall every line after them.
std::size_t OwedBound(const ExchangeTiming& timing) {
    return static_cast<std::size_t>(std::max(0, timing.attempts - 1));
}

bool IsKnownCommand(int code) {
    switch (code) {
        case cmdOpen:
        case cmdDisconnect:
        case cmdReadVersion:
        case cmdBootloader:
        case cmdErase:
        case cmdWriteBlock:
        case cmdReadSettings:
        case cmdWriteSettings:
        case cmdDetectSpeed:
            return true;
        default:
            return false;
    }
}

int MsSince(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

quint64 NextSerial() {
    static std::atomic<quint64> last{0};
    return ++last;
}

// What the log shows of the bytes of one wait: those kept, and how many more came.
QString DroppedNote(std::size_t dropped) {
    if (dropped == 0) return {};
    return QCoreApplication::translate("TCOMThread", " [ещё %1 байт отброшено]").arg(dropped);
}

}  // namespace

TCOMThread::TCOMThread(ReceiverHandle AOwner, const QString& APort, int ASpeed, bool AutoOpen,
                       ExchangeTiming timing)
    : FSerial(NextSerial()),
      FPort(APort),
      FHOwner(AOwner),
      FSpeed(ASpeed),
      FTiming(timing),
      FMatcher(OwedBound(timing)),
      FCommand(AutoOpen ? cmdOpen : 0),
      FTicket(AutoOpen ? 1 : 0),
      FLastTicket(FTicket) {
    FThread = std::thread(&TCOMThread::Execute, this);
}

TCOMThread::~TCOMThread() {
    Terminate();
    if (FThread.joinable()) FThread.join();
    if (FHPort != INVALID_PORT_HANDLE) ClosePort(FHPort);
}

void TCOMThread::SetLog(TLogNotify newLOG) {
    std::lock_guard lock(FLock);
    OnLog = std::move(newLOG);
}

int TCOMThread::Command() const {
    std::lock_guard lock(FLock);
    return FCommand;
}

quint64 TCOMThread::Give(const WorkerCommand& command) {
    quint64 ticket = 0;
    {
        std::lock_guard lock(FLock);
        switch (command.code) {
            case cmdWriteSettings:
                FStrCom = command.strings.StrCom;
                FStrPar = command.strings.StrPar;
                FStrHS = command.strings.StrHS;
                break;
            case cmdWriteBlock:
                FStrFw = command.line;
                break;
            case cmdDetectSpeed:
                FSkipSpeed = command.skipSpeed;
                break;
            default:
                break;
        }
        if (command.upload != kNoReceiver) FHfwUpgrade = command.upload;
        FCommand = command.code;
        ticket = FTicket = ++FLastTicket;
    }
    FWake.notify_all();
    return ticket;
}

quint64 TCOMThread::setCommand(int code) {
    quint64 ticket = 0;
    {
        std::lock_guard lock(FLock);
        FCommand = code;
        ticket = FTicket = ++FLastTicket;
    }
    FWake.notify_all();
    return ticket;
}

quint64 TCOMThread::LastTicket() const {
    std::lock_guard lock(FLock);
    return FLastTicket;
}

bool TCOMThread::Aborting() const {
    std::lock_guard lock(FLock);
    // Only while the disconnect waits: a code written over it lets the exchange go on.
    return FCommand == cmdDisconnect || FTerminated;
}

bool TCOMThread::DeviceGone() const {
    std::lock_guard lock(FLock);
    return FGone;
}

ExchangeFailure TCOMThread::LastFailure() const {
    std::lock_guard lock(FLock);
    return FLastFailure;
}

WaitProgress TCOMThread::Progress() const {
    std::lock_guard lock(FLock);
    WaitProgress progress = FProgress;
    if (progress.transaction != 0) progress.waitedMs = MsSince(FProgressStart);
    return progress;
}

bool TCOMThread::Busy() const {
    std::lock_guard lock(FLock);
    // A code outside the table is never taken, so it does not keep the worker busy.
    return FRunning || IsKnownCommand(FCommand);
}

QString TCOMThread::Port() const {
    return FPort;
}
int TCOMThread::Speed() const {
    return FSpeed;
}

PortError TCOMThread::OpenError() const {
    std::lock_guard lock(FLock);
    return FOpenError;
}

QString TCOMThread::DevVer() const {
    std::lock_guard lock(FLock);
    return FDevVersion;
}

void TCOMThread::setDevVer(const QString& value) {
    std::lock_guard lock(FLock);
    FDevVersion = value;
}

QString TCOMThread::StrPar() const {
    std::lock_guard lock(FLock);
    return FStrPar;
}

void TCOMThread::setStrPar(const QString& value) {
    std::lock_guard lock(FLock);
    FStrPar = value;
}

QString TCOMThread::StrCom() const {
    std::lock_guard lock(FLock);
    return FStrCom;
}

void TCOMThread::setStrCom(const QString& value) {
    std::lock_guard lock(FLock);
    FStrCom = value;
}

QString TCOMThread::StrHS() const {
    std::lock_guard lock(FLock);
    return FStrHS;
}

void TCOMThread::setStrHS(const QString& value) {
    std::lock_guard lock(FLock);
    FStrHS = value;
}

QString TCOMThread::StrFw() const {
    std::lock_guard lock(FLock);
    return FStrFw;
}

void TCOMThread::setStrFw(const QString& value) {
    std::lock_guard lock(FLock);
    FStrFw = value;
}

bool TCOMThread::VerBef33() const {
    std::lock_guard lock(FLock);
    return FverBef33;
}

void TCOMThread::setVerBef33(bool value) {
    std::lock_guard lock(FLock);
    FverBef33 = value;
}

ReceiverHandle TCOMThread::HfwUpgrade() const {
    std::lock_guard lock(FLock);
    return FHfwUpgrade;
}

void TCOMThread::setHfwUpgrade(ReceiverHandle value) {
    std::lock_guard lock(FLock);
    FHfwUpgrade = value;
}

int TCOMThread::DetectedSpeed() const {
    std::lock_guard lock(FLock);
    return FDetectedSpeed;
}

void TCOMThread::Terminate() {
    {
        std::lock_guard lock(FLock);
        FTerminated = true;
    }
    FWake.notify_all();
}

bool TCOMThread::Terminated() const {
    std::lock_guard lock(FLock);
    return FTerminated;
}

bool TCOMThread::WaitFor(int timeoutMs) {
    std::unique_lock lock(FLock);
    if (timeoutMs < 0) {
        FEnded.wait(lock, [this] { return FFinished; });
        return true;
    }
    return FEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return FFinished; });
}

bool TCOMThread::Finished() const {
    std::lock_guard lock(FLock);
    return FFinished;
}

TCOMThread::Slot TCOMThread::TakeSlot() {
    Slot taken;
    taken.code = FCommand;
    taken.ticket = FTicket;
    FCommand = 0;
    FRunning = true;
    taken.verBef33 = FverBef33;
    taken.hfwUpgrade = FHfwUpgrade;
    taken.strFw = FStrFw;
    taken.skipSpeed = FSkipSpeed;
    if (taken.code == cmdWriteSettings) {
        taken.strCom = std::move(FStrCom);
        taken.strPar = std::move(FStrPar);
        taken.strHS = std::move(FStrHS);
        FStrCom.clear();
        FStrPar.clear();
        FStrHS.clear();
    } else if (taken.code == cmdReadSettings) {
        FStrCom.clear();
        FStrPar.clear();
        FStrHS.clear();
    }
    return taken;
}

void TCOMThread::Execute() {
    std::unique_lock lock(FLock);
    while (!FTerminated) {
        if (!IsKnownCommand(FCommand)) {
            // A write to the slot or Terminate wakes the worker before the time is up.
            if (!FWake.wait_for(lock, std::chrono::milliseconds(FTiming.pollMs),
                                [this] { return FTerminated || IsKnownCommand(FCommand); })) {
                lock.unlock();
                WatchIdlePort();
                lock.lock();
            }
            continue;
        }
        const Slot taken = TakeSlot();
        lock.unlock();
        switch (taken.code) {
            case cmdOpen:
                DoOpen();
                break;
            case cmdDisconnect:
                DoDisconnect();
                break;
            case cmdReadVersion:
                DoReadVersion();
                break;
            case cmdBootloader:
                DoBootloader(taken);
                break;
            case cmdErase:
                DoErase(taken);
                break;
            case cmdWriteBlock:
                DoWriteBlock(taken);
                break;
            case cmdReadSettings:
                DoReadSettings(taken);
                break;
            case cmdWriteSettings:
                DoWriteSettings(taken);
                break;
            case cmdDetectSpeed:
                DoDetectSpeed(taken);
                break;
        }
        lock.lock();
        FRunning = false;
        const bool told = !FTerminated;
        lock.unlock();
        // After the command's own notifications, so the owner has handled them by then.
        if (told) PostToReceiver(FHOwner, new WorkerIdleEvent(FSerial, taken.ticket));
        lock.lock();
    }
    lock.unlock();
    if (FHPort != INVALID_PORT_HANDLE) ClosePort(FHPort);
    lock.lock();
    FFinished = true;
    lock.unlock();
    FEnded.notify_all();
}

std::string TCOMThread::ToWire(const QString& text) {
    const QByteArray bytes = ToWindows1251(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString TCOMThread::FromWire(const std::string& bytes) {
    return FromWindows1251(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void TCOMThread::Log(const QString& text, const char* mark) {
    TLogNotify receiver;
    {
        std::lock_guard lock(FLock);
        receiver = OnLog;
    }
    // Called without the lock, so the receiver may read the worker's properties.
    if (receiver) receiver(this, text, QString::fromLatin1(mark));
}

DeviceNotice TCOMThread::NoticeOf(int code) const {
    DeviceNotice notice;
    notice.code = code;
    notice.source = FSerial;
    notice.port = FPort;
    notice.speed = FSpeed;
    notice.version = FDevVersion;
    notice.verBef33 = FverBef33;
    notice.strings = {FStrCom, FStrPar, FStrHS};
    notice.detectedSpeed = FDetectedSpeed;
    notice.failure = FLastFailure;
    notice.openError = FOpenError;
    notice.deviceGone = FGone;
    return notice;
}

void TCOMThread::Post(ReceiverHandle to, int code) {
    DeviceNotice notice;
    {
        std::lock_guard lock(FLock);
        // An exchange cut short by a disconnect has nobody waiting for its outcome.
        if (FCommand == cmdDisconnect || FTerminated) return;
        notice = NoticeOf(code);
    }
    PostDeviceEvent(to, notice);
}

int TCOMThread::ProgressDueInMs() const {
    std::lock_guard lock(FLock);
    if (FProgress.transaction == 0 || FProgressTold == FProgress.attempt) return -1;
    // Told once the wait is longer than the notice's threshold.
    return std::max(0, kWaitNoticeAfterMs + 1 - MsSince(FProgressStart));
}

void TCOMThread::AnnounceProgress() {
    WaitProgress progress;
    {
        std::lock_guard lock(FLock);
        if (FCommand == cmdDisconnect || FTerminated) return;
        progress = FProgress;
        if (progress.transaction != 0) {
            progress.waitedMs = MsSince(FProgressStart);
            if (progress.waitedMs <= kWaitNoticeAfterMs || FProgressTold == progress.attempt)
                return;
            FProgressTold = progress.attempt;
        } else if (FProgressTold == 0) {
            return;
        } else {
            FProgressTold = 0;
        }
    }
    PostToReceiver(FHOwner, new WaitProgressEvent(FSerial, progress));
}

void TCOMThread::WatchIdlePort() {
    if (FHPort == INVALID_PORT_HANDLE || DeviceGone() || !PortGone(FHPort)) return;
    {
        std::lock_guard lock(FLock);
        FGone = true;
        FLastFailure = ExchangeFailure::DeviceGone;
    }
    Post(FHOwner, ntExchangeError);
}

void TCOMThread::LogLate(bool afterLineAnswer) {
    for (AnswerMatcher::Answer& answer : FLate) {
        if (answer.afterLineAnswer == afterLineAnswer)
            Log(FromWire(answer.raw) + DroppedNote(answer.dropped), kMarkStale);
    }
    FLate.erase(std::remove_if(FLate.begin(), FLate.end(),
                               [&](const AnswerMatcher::Answer& answer) {
                                   return answer.afterLineAnswer == afterLineAnswer;
                               }),
                FLate.end());
}

bool TCOMThread::Feed(const std::string& chunk) {
    if (chunk.empty()) return false;
    FMatcher.feed(chunk);
    std::vector<AnswerMatcher::Answer> late = FMatcher.takeLate();
    FLate.insert(FLate.end(), std::make_move_iterator(late.begin()),
                 std::make_move_iterator(late.end()));
    // Answers to earlier lines are logged as they come, those after the line's own answer
    // once that is logged.
    LogLate(false);
    return true;
}

void TCOMThread::LogStale() {
    const AnswerMatcher::Bytes loose = FMatcher.takeLoose();
    if (!loose.empty() && !loose.onlyLineEnds())
        Log(FromWire(loose.raw) + DroppedNote(loose.dropped), kMarkStale);
}

void TCOMThread::TakeReply(QString& reply) {
    // What came before the answer in this wait (a refusal of an earlier send) is no part of it.
    LogStale();
    const ReplyAssembly& answer = FMatcher.reply();
    Log(FromWire(answer.logged()) + DroppedNote(answer.dropped()), kMarkReply);
    reply = FromWire(answer.value());
    LogLate(true);
}

void TCOMThread::DrainStale() {
    if (FHPort == INVALID_PORT_HANDLE) return;
    // A module silent for as long as a whole transaction may take owes nothing more.
    FMatcher.forgetIfQuiet(Clock::now(), std::chrono::milliseconds(FTiming.TransactionMs()));
    for (int i = 0; i < kStaleReads; ++i) {
        std::string chunk;
        ReadPortText(FHPort, chunk);
        if (!Feed(chunk)) break;
    }
    // What belongs to no line sent, but for the line ends of an answer already complete.
    if (!FMatcher.answered()) LogStale();
}

void TCOMThread::BeginLine() {
    LogLate(true);
    FMatcher.beginLine();
}

bool TCOMThread::SendLine(const QString& line) {
    // Whatever is queued is read first: it is never taken for this send's answer unless it
    // answers an earlier send of the same line, which makes this send needless.
    DrainStale();
    if (FMatcher.answered()) return false;
    Log(QString(), kMarkSeparator);
    Log(line, kMarkSent);
    const std::string bytes = ToWire(line) + '\r';
    FMatcher.sent();
    // A port that is not open writes nothing; the reply wait that follows runs out.
    if (FHPort == INVALID_PORT_HANDLE) return false;
    return WritePortText(FHPort, bytes) == static_cast<int>(bytes.size());
}

TCOMThread::WaitEnd TCOMThread::WaitReply(int timeoutMs, QString& reply, bool* ownByte, bool* heard,
                                          Clock::time_point start) {
    reply.clear();
    if (ownByte) *ownByte = false;
    if (heard) *heard = false;
    WaitEnd end = WaitEnd::TimedOut;
    for (;;) {
        // An earlier send of the line may have been answered just before this one went.
        if (FMatcher.answered()) {
            if (ownByte) *ownByte = true;
            TakeReply(reply);
            return WaitEnd::Reply;
        }
        if (MsSince(start) >= timeoutMs) break;
        if (Aborting()) {
            end = WaitEnd::Aborted;
            break;
        }
        if (FHPort != INVALID_PORT_HANDLE) {
            std::string chunk;
            ReadPortText(FHPort, chunk);
            if (Feed(chunk)) {
                if (heard) *heard = true;
                continue;
            }
            // Nothing more will come from a device that has gone; what came is kept above.
            if (PortGone(FHPort)) {
                std::lock_guard lock(FLock);
                FGone = true;
                end = WaitEnd::Gone;
                break;
            }
        }
        int slice = std::min(FTiming.pollMs, timeoutMs - MsSince(start));
        // A long wait is told when it is due, not a poll later; an attempt whose wait has run
        // out is not told, the next one is.
        if (const int due = ProgressDueInMs(); due >= 0 && slice > 0) {
            if (due == 0) {
                if (MsSince(start) >= timeoutMs) break;
                AnnounceProgress();
                continue;
            }
            slice = std::min(slice, due);
        }
        if (slice <= 0) continue;
        if (FHPort != INVALID_PORT_HANDLE) {
            WaitPortReadable(FHPort, slice);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
    }
    if (ownByte) *ownByte = FMatcher.ownByte();
    const AnswerMatcher::Bytes loose = FMatcher.takeLoose();
    reply = FromWire(loose.raw);
    Log(reply + DroppedNote(loose.dropped), kMarkTimeout);
    return end;
}

bool TCOMThread::SendAndConfirm(const QString& line) {
    QString reply;
    return SendAndRead(line, reply);
}

bool TCOMThread::SendAndRead(const QString& line, QString& reply) {
    // The transaction is shown as running from its first send until it returns, also between
    // its attempts.
    {
        std::lock_guard lock(FLock);
        FProgress = {++FTransactions, 0, FTiming.attempts, 0};
        FProgressStart = Clock::now();
        FProgressTold = 0;
    }
    struct ProgressEnd {
        TCOMThread* worker;
        ~ProgressEnd() {
            {
                std::lock_guard lock(worker->FLock);
                worker->FProgress = {};
            }
            worker->AnnounceProgress();
        }
    } progressEnd{this};
    BeginLine();
    const std::size_t answersBefore = FMatcher.answers();
    bool heard = false;
    ExchangeFailure failure = ExchangeFailure::DeviceGone;
    for (int attempt = 0; attempt < FTiming.attempts && !DeviceGone(); ++attempt) {
        {
            std::lock_guard lock(FLock);
            FProgress.attempt = attempt + 1;
        }
        // A later attempt of a transaction told already is told at once.
        AnnounceProgress();
        SendLine(line);
        // The long wait is counted from the first attempt's own wait, so an attempt whose wait
        // is not longer than the notice's threshold runs out before it would be told.
        const Clock::time_point waitStart = Clock::now();
        if (attempt == 0) {
            std::lock_guard lock(FLock);
            FProgressStart = waitStart;
        }
        bool anyByte = false;
        // An answer "ERROR" fails this send; the next goes when its wait has run out all the
        // same, as it would without an answer.
        const WaitEnd end = WaitReply(FTiming.replyMs, reply, nullptr, &anyByte, waitStart);
        heard = heard || anyByte;
        if (end == WaitEnd::Reply) return true;
        if (end == WaitEnd::Aborted) return false;
        failure = end == WaitEnd::Gone ? ExchangeFailure::DeviceGone
                  : heard              ? ExchangeFailure::NoConfirmation
                                       : ExchangeFailure::Silent;
        if (end == WaitEnd::Gone) break;
    }
    // Not one answer, to any line, over all the attempts: nothing is owed any more, so a dead
    // line cannot take the answers of the lines after it.
    if (FMatcher.answers() == answersBefore) FMatcher.clear();
    std::lock_guard lock(FLock);
    FLastFailure = failure;
    return false;
}

void TCOMThread::DoOpen() {
    if (FHPort != INVALID_PORT_HANDLE) {
        Post(FHOwner, ntPortFailed);
        return;
    }
    const bool opened = OpenPort(FPort.toStdString(), FSpeed, FHPort);
    FMatcher = AnswerMatcher(OwedBound(FTiming));
    // LastPortError belongs to this thread: take it before anything else can touch it.
    const PortError error = opened ? PortError{} : LastPortError();
    {
        std::lock_guard lock(FLock);
        FOpenError = error;
        FGone = false;
    }
    Post(FHOwner, opened ? ntPortOpened : ntPortFailed);
}

void TCOMThread::DoDisconnect() {
    // A device that has gone cannot take the line; the port is just closed.
    if (!DeviceGone()) {
        BeginLine();
        SendLine(QStringLiteral("+rb"));
        QString reply;
        WaitReply(FTiming.disconnectMs, reply);
        FMatcher.forgiveLine();
    }
    Terminate();
}

void TCOMThread::DoReadVersion() {
    QString reply;
    if (!SendAndConfirm(QStringLiteral("+sp"))) {
        Post(FHOwner, ntExchangeError);
        return;
    }
    if (!SendAndRead(QStringLiteral("+v"), reply) || reply.isEmpty()) {
        // The module confirmed "+sp" at this speed: its firmware answers, without a version.
        {
            std::lock_guard lock(FLock);
            if (!FGone) FLastFailure = ExchangeFailure::NoVersion;
        }
        Post(FHOwner, ntExchangeError);
        return;
    }
    {
        std::lock_guard lock(FLock);
        FDevVersion = TrimControls(reply).toString();
    }
    Post(FHOwner, ntVersionRead);
}

void TCOMThread::DoReadSettings(const Slot& taken) {
    // Each reply is stored as soon as it is read, so a failure part-way keeps what came.
    const auto read = [this](const char* line, QString TCOMThread::*field) {
        QString reply;
        if (!SendAndRead(QString::fromLatin1(line), reply)) return false;
        std::lock_guard lock(FLock);
        this->*field = reply;
        return true;
    };
    if (!read("+p", &TCOMThread::FStrPar) || !read("+r", &TCOMThread::FStrCom) ||
        (!taken.verBef33 && !read("+h", &TCOMThread::FStrHS))) {
        Post(FHOwner, ntExchangeError);
        return;
    }
    Post(FHOwner, ntSettingsRead);
}

void TCOMThread::DoWriteSettings(const Slot& taken) {
    bool ok = SendAndConfirm(QStringLiteral("+r=") + taken.strCom);
    if (ok && !taken.verBef33) ok = SendAndConfirm(QStringLiteral("+h=") + taken.strHS);
    if (ok) ok = SendAndConfirm(QStringLiteral("+p=") + taken.strPar);
    if (!ok) Post(FHOwner, ntExchangeError);
}

void TCOMThread::DoBootloader(const Slot& taken) {
    BeginLine();
    SendLine(QStringLiteral("+BL"));
    QString reply;
    // Any byte of its own answer counts, not one of an answer still owed to an earlier line.
    bool ownByte = false;
    const bool ok = WaitReply(FTiming.bootMs, reply, &ownByte) == WaitEnd::Reply;
    // A bootloader may answer with bytes that never end as an answer does: whatever it sends
    // after the wait is no answer to the lines that follow.
    FMatcher.forgiveLine();
    Post(taken.hfwUpgrade, ok || ownByte ? ntBootOk : ntBootFailed);
}

void TCOMThread::DoDetectSpeed(const Slot& taken) {
    int found = 0;
    for (const int speed : kDetectionOrder) {
        if (speed == taken.skipSpeed) continue;
        if (FHPort == INVALID_PORT_HANDLE || DeviceGone() || Aborting()) break;
        Log(QString::number(speed), kMarkLineSpeed);
        if (!SetupLine(FHPort, speed)) continue;
        // Bytes at another speed are noise: nothing is owed to what went out before.
        FMatcher.clear();
        // One short look per speed: a module at the line's speed confirms "+sp" at once, and
        // one at another speed never confirms it at all.
        BeginLine();
        SendLine(QStringLiteral("+sp"));
        QString reply;
        const WaitEnd end = WaitReply(FTiming.probeMs, reply);
        FMatcher.forgiveLine();
        if (end == WaitEnd::Reply) {
            found = speed;
            break;
        }
        if (end != WaitEnd::TimedOut) break;
    }
    {
        std::lock_guard lock(FLock);
        FDetectedSpeed = found;
        if (FGone) FLastFailure = ExchangeFailure::DeviceGone;
    }
    Post(FHOwner, ntSpeedDetected);
}

void TCOMThread::DoErase(const Slot& taken) {
    Post(taken.hfwUpgrade, SendAndConfirm(QStringLiteral("+BE")) ? ntEraseOk : ntEraseFailed);
}

void TCOMThread::DoWriteBlock(const Slot& taken) {
    QString reply;
    Post(taken.hfwUpgrade, SendAndRead(taken.strFw, reply) ? ntBlockOk : ntBlockFailed);
}

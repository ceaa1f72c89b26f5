#include "device/COMThreadUnit.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "device/LineSpeeds.h"
#include "device/LineText.h"
#include "device/ReplyAssembly.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads of bytes left over from earlier exchanges before a line goes out: enough for anything
// a module sends, bounded for a device that never stops sending.
constexpr int kStaleReads = 8;
// The longest wait, in polls, for answers still owed to earlier lines.
constexpr int kOwedWaitPolls = 10;

// How many "OK" a chunk completes, given the byte received before it.
std::size_t CountOk(char before, const std::string& chunk) {
    std::size_t count = 0;
    char previous = before;
    for (const char c : chunk) {
        if (previous == 'O' && c == 'K') ++count;
        previous = c;
    }
    return count;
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
      FCommand(AutoOpen ? cmdOpen : 0) {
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

void TCOMThread::setCommand(int code) {
    {
        std::lock_guard lock(FLock);
        FCommand = code;
    }
    FWake.notify_all();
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

void TCOMThread::setSkipSpeed(int value) {
    std::lock_guard lock(FLock);
    FSkipSpeed = value;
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

void TCOMThread::Post(ReceiverHandle to, int code) {
    // An exchange cut short by a disconnect has nobody waiting for its outcome.
    if (Aborting()) return;
    PostDeviceEvent(to, code, FSerial);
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

void TCOMThread::DrainStale() {
    if (FHPort == INVALID_PORT_HANDLE) return;
    ReplyAssembly stale;
    std::size_t oksSeen = 0;
    const auto take = [&](const std::string& chunk) {
        oksSeen += CountOk(stale.raw().empty() ? '\0' : stale.raw().back(), chunk);
        stale.append(chunk);
    };
    take(FStale);
    FStale.clear();
    const auto read = [&] {
        std::string chunk;
        ReadPortText(FHPort, chunk);
        take(chunk);
        return !chunk.empty();
    };
    for (int i = 0; i < kStaleReads && read(); ++i) {
    }
    // Lines sent without their answer yet (a repeat that followed a late reply, a wait cut
    // short) may be answered any moment: those answers are waited for a little, so the line
    // about to go out does not take one of them for its own.
    if (FOwedReplies > 0) {
        const Clock::time_point start = Clock::now();
        Clock::time_point lastByte = start;
        const int quietMs = FTiming.pollMs;
        const int capMs = kOwedWaitPolls * FTiming.pollMs;
        while (oksSeen < FOwedReplies && MsSince(start) < capMs && MsSince(lastByte) < quietMs &&
               !Aborting() && !PortGone(FHPort)) {
            WaitPortReadable(FHPort, std::max(1, quietMs - MsSince(lastByte)));
            if (read()) lastByte = Clock::now();
        }
    }
    FOwedReplies = 0;
    // A reply is complete at its "OK"; its line ends may come a little later.
    if (!stale.empty() && !stale.onlyLineEnds())
        Log(FromWire(stale.raw()) + DroppedNote(stale.dropped()), kMarkStale);
}

bool TCOMThread::SendLine(const QString& line) {
    // Whatever came after the last reply was complete belongs to no line sent from now on.
    DrainStale();
    Log(QString(), kMarkSeparator);
    Log(line, kMarkSent);
    const std::string bytes = ToWire(line) + '\r';
    // A port that is not open writes nothing; the reply wait that follows runs out.
    if (FHPort == INVALID_PORT_HANDLE) return false;
    return WritePortText(FHPort, bytes) == static_cast<int>(bytes.size());
}

TCOMThread::WaitEnd TCOMThread::WaitReply(int timeoutMs, QString& reply, bool* anyByte,
                                          std::string* raw, bool repeated) {
    ReplyAssembly assembly;
    reply.clear();
    if (anyByte) *anyByte = false;
    const Clock::time_point start = Clock::now();
    WaitEnd end = WaitEnd::TimedOut;
    for (;;) {
        if (MsSince(start) >= timeoutMs) break;
        if (Aborting()) {
            end = WaitEnd::Aborted;
            break;
        }
        if (FHPort != INVALID_PORT_HANDLE) {
            std::string chunk;
            ReadPortText(FHPort, chunk);
            if (assembly.append(chunk)) {
                if (anyByte) *anyByte = true;
                if (repeated) FStale += assembly.takeAfterFirstOk();
                Log(FromWire(assembly.logged()) + DroppedNote(assembly.dropped()), kMarkReply);
                reply = FromWire(assembly.value());
                if (raw) *raw = assembly.raw();
                return WaitEnd::Reply;
            }
            // Nothing more will come from a device that has gone; what came is kept above.
            if (chunk.empty() && PortGone(FHPort)) {
                std::lock_guard lock(FLock);
                FGone = true;
                end = WaitEnd::Gone;
                break;
            }
        }
        const int slice = std::min(FTiming.pollMs, timeoutMs - MsSince(start));
        if (slice <= 0) continue;
        if (FHPort != INVALID_PORT_HANDLE) {
            WaitPortReadable(FHPort, slice);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
    }
    if (anyByte) *anyByte = !assembly.empty();
    reply = FromWire(assembly.raw());
    Log(reply + DroppedNote(assembly.dropped()), kMarkTimeout);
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
    }
    struct ProgressEnd {
        TCOMThread* worker;
        ~ProgressEnd() {
            std::lock_guard lock(worker->FLock);
            worker->FProgress = {};
        }
    } progressEnd{this};
    bool heard = false;
    std::size_t unanswered = 0;
    ExchangeFailure failure = ExchangeFailure::DeviceGone;
    for (int attempt = 0; attempt < FTiming.attempts && !DeviceGone(); ++attempt) {
        {
            std::lock_guard lock(FLock);
            FProgress.attempt = attempt + 1;
        }
        SendLine(line);
        bool anyByte = false;
        std::string raw;
        const WaitEnd end = WaitReply(FTiming.replyMs, reply, &anyByte, &raw, attempt > 0);
        heard = heard || anyByte;
        if (end == WaitEnd::Reply) {
            // Attempts that ran out before this one may still be answered; answers that came
            // in the same read as this one are in already.
            const std::size_t extra = CountOk('\0', raw) - 1;
            FOwedReplies = unanswered - std::min(unanswered, extra);
            return true;
        }
        if (end == WaitEnd::Aborted) return false;
        ++unanswered;
        failure = end == WaitEnd::Gone ? ExchangeFailure::DeviceGone
                  : heard              ? ExchangeFailure::NoConfirmation
                                       : ExchangeFailure::Silent;
        if (end == WaitEnd::Gone) break;
    }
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
        SendLine(QStringLiteral("+rb"));
        QString reply;
        WaitReply(FTiming.disconnectMs, reply);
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
    SendLine(QStringLiteral("+BL"));
    QString reply;
    bool anyByte = false;
    const bool ok = WaitReply(FTiming.bootMs, reply, &anyByte) == WaitEnd::Reply;
    Post(taken.hfwUpgrade, ok || anyByte ? ntBootOk : ntBootFailed);
}

void TCOMThread::DoDetectSpeed(const Slot& taken) {
    int found = 0;
    for (const int speed : kDetectionOrder) {
        if (speed == taken.skipSpeed) continue;
        if (FHPort == INVALID_PORT_HANDLE || DeviceGone() || Aborting()) break;
        Log(QString::number(speed), kMarkLineSpeed);
        if (!SetupLine(FHPort, speed)) continue;
        // One short look per speed: a module at the line's speed confirms "+sp" at once, and
        // one at another speed never confirms it at all.
        SendLine(QStringLiteral("+sp"));
        QString reply;
        const WaitEnd end = WaitReply(FTiming.probeMs, reply);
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

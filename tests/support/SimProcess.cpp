/*
 * Drives the simulator as a child process over two separate paths. Control lines go to its stdin,
 * and its stdout lines come back through waitForLine, which hands each to handleOutputLine to keep
 * the port and the last state before testing it as an answer. Received lines come from the
 * transcript file instead, which is read anew at each call. Everything that waits looks again in
 * short steps and lets events run in between. start() has to succeed before control(), state() or
 * image() can give a result.
 */
#include "support/SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtDebug>
#include <algorithm>
#include <atomic>

namespace {

// The step at which waits look again; short against every time-out the tests use.
constexpr int kPollMs = 5;

// The -1 for anything but a hex digit is what Unescape tests before it takes "\xNN" as a byte.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The transcript's escaping undone: "\\" and "\xNN".
QByteArray Unescape(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
                   HexValue(text[i + 3]) >= 0) {
            // "\x0D" gives 0 * 16 + 13 = 13, a CR. The 3 added here and the loop's own step pass
            // its four characters.
            out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
            i += 3;
        } else {
            // The escaped character stands for itself, so "\\" gives one backslash; an "\x"
            // without two hex digits leaves its "x".
            out += text[i + 1];
            ++i;
        }
    }
    return out;
}

// processEvents returns at once when nothing is pending, so the sleep keeps the polling loops from
// spinning.
void Pause() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    QThread::msleep(kPollMs);
}

}  // namespace

SimProcess::SimProcess(QStringList extraArgs, Naming naming) : m_args(std::move(extraArgs)) {
    // The process id tells apart tests running in parallel, the counter the simulators within one
    // process. A --name from the caller wins.
    if (naming == Naming::Unique && !m_args.contains(QStringLiteral("--name"))) {
        static std::atomic<int> made{0};
        m_args << QStringLiteral("--name")
               << QStringLiteral("ttyULV%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    }
    if (!m_args.contains(QStringLiteral("--transcript"))) {
        m_transcriptPath = m_dir.filePath(QStringLiteral("transcript.txt"));
        m_args << QStringLiteral("--transcript") << m_transcriptPath;
    } else {
        // The caller's own path is the argument after the option; value() gives an empty string if
        // there is none.
        m_transcriptPath = m_args.value(m_args.indexOf(QStringLiteral("--transcript")) + 1);
    }
    // The simulator speaks on stderr only when something is wrong; let it reach the log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

SimProcess::~SimProcess() {
    stop();
}

QString SimProcess::simulatorPath() {
    return QStringLiteral(ULVARN_SIM_PATH);
}

// A simulator already running is kept as it is. The time-out applies to the launch and to the
// announcement separately, so both together may take twice as long.
bool SimProcess::start(int timeoutMs) {
    if (running()) return true;
    // Cleared so that a name from an earlier run cannot pass for the new announcement.
    m_portName.clear();
    m_devicePath.clear();
    m_process.start(simulatorPath(), m_args);
    if (!m_process.waitForStarted(timeoutMs)) {
        qWarning() << "SimProcess: cannot start" << simulatorPath() << m_process.errorString();
        return false;
    }
    // A bare "PORT" line would match too but carries no name, hence the second test.
    if (!waitForLine(QStringLiteral("PORT"), QString(), timeoutMs) || m_portName.isEmpty()) {
        qWarning() << "SimProcess: the simulator announced no port; arguments" << m_args;
        stop();
        return false;
    }
    return true;
}

bool SimProcess::handleOutputLine(const QString& line) {
    if (line.startsWith(QLatin1String("PORT "))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        m_portName = parts.value(1);
        m_devicePath = parts.value(2);
    } else if (line.startsWith(QLatin1String("STATE "))) {
        // Kept whole, with its prefix; state() takes it apart.
        m_lastState = line;
    }
    return true;
}

// Lines matching neither text are dropped once handleOutputLine has seen them. An empty failure
// means that no line ends the wait early.
bool SimProcess::waitForLine(const QString& expected, const QString& failure, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (m_process.canReadLine()) {
            QString line = QString::fromLatin1(m_process.readLine());
            while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            handleOutputLine(line);
            // The blank is required so that a longer word does not match: "ACK delay 40" is no
            // answer to "ACK delay 4".
            if (line == expected || line.startsWith(expected + QLatin1Char(' '))) return true;
            if (!failure.isEmpty() && line == failure) return false;
        }
        if (m_process.state() != QProcess::Running) {
            // A process that has just ended may still have lines buffered.
            if (m_process.bytesAvailable() > 0 && m_process.canReadLine()) continue;
            return false;
        }
        // Tested only after the buffered lines are read, so an answer that has already arrived
        // counts even at the deadline.
        if (deadline.hasExpired()) return false;
        // This waits on the process without running the event loop; the call after it serves the
        // test's timers and queued signals.
        m_process.waitForReadyRead(kPollMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    }
}

bool SimProcess::control(const QString& line, int timeoutMs) {
    if (!running()) return false;
    m_process.write(line.toLatin1() + '\n');
    m_process.waitForBytesWritten(timeoutMs);
    // The answer repeats the line, which ties it to this command. Reading stops at the ACK, so
    // whatever a command reports, such as STATE, has to come before it.
    return waitForLine(QStringLiteral("ACK ") + line, QStringLiteral("NAK ") + line, timeoutMs);
}

QList<SimProcess::Line> SimProcess::transcript() const {
    QList<Line> lines;
    QFile file(m_transcriptPath);
    // A file that cannot be opened reads as no lines yet, so the waits keep trying.
    if (!file.open(QIODevice::ReadOnly)) return lines;
    const QByteArray all = file.readAll();
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = all.indexOf('\n', at);
        // A line still being written has no newline yet; it counts once it is complete.
        if (end < 0) break;
        const QByteArray row = all.mid(at, end - at);
        at = end + 1;
        const qsizetype tab = row.indexOf('\t');
        if (tab < 0) continue;
        // "120", a tab and "+sp" give 120 ms and "+sp". Only the first tab separates; later ones
        // belong to the bytes.
        lines.append({row.left(tab).toLongLong(), Unescape(row.mid(tab + 1))});
    }
    return lines;
}

QStringList SimProcess::received() const {
    QStringList out;
    for (const Line& line : transcript()) out << QString::fromLatin1(line.bytes);
    return out;
}

// Counts from the start of the transcript, not from this call.
bool SimProcess::waitForReceived(int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (transcript().size() >= count) return true;
        if (deadline.hasExpired()) return false;
        Pause();
    }
}

// The whole line has to be equal, and one received before the call satisfies the wait at once.
bool SimProcess::waitForReceivedLine(const QString& line, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (received().contains(line)) return true;
        if (deadline.hasExpired()) return false;
        Pause();
    }
}

QMap<QString, QString> SimProcess::state() {
    QMap<QString, QString> result;
    // Emptied first, so an older answer is not returned when this command brings none.
    m_lastState.clear();
    if (!control(QStringLiteral("state")) || m_lastState.isEmpty()) return result;
    // Values may hold blanks (the version does), so each runs up to the next known key.
    static const QStringList keys = {QStringLiteral("par"),  QStringLiteral("com"),
                                     QStringLiteral("hs"),   QStringLiteral("version"),
                                     QStringLiteral("mode"), QStringLiteral("blocks")};
    // Skips the six characters of "STATE ".
    const QString text = m_lastState.mid(6);
    qsizetype from = 0;
    // The keys must come in the list's order; one missing makes the whole result empty. In "par=1
    // com=3", par's value runs from 4 to the blank at 5, where the search for " com=" starts
    // again; com's value then begins at 5 + 1 + 4 = 10.
    for (int k = 0; k < keys.size(); ++k) {
        const QString key = keys[k] + QLatin1Char('=');
        const qsizetype start =
            k == 0 ? (text.startsWith(key) ? 0 : -1) : text.indexOf(QLatin1Char(' ') + key, from);
        if (start < 0) return {};
        const qsizetype valueAt = start + (k == 0 ? 0 : 1) + key.size();
        qsizetype end = text.size();
        if (k + 1 < keys.size()) {
            end = text.indexOf(QLatin1Char(' ') + keys[k + 1] + QLatin1Char('='), valueAt);
            if (end < 0) return {};
        }
        result.insert(keys[k], text.mid(valueAt, end - valueAt));
        from = end;
    }
    return result;
}

QByteArray SimProcess::image() {
    // A new number for each dump keeps an earlier image from being read in its place.
    const QString path = m_dir.filePath(QStringLiteral("image-%1.hex").arg(++m_dumps));
    if (!control(QStringLiteral("dump ") + path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Goes from the mildest way to the hardest, each with its own wait, so it may block for about
// seven seconds in the worst case.
void SimProcess::stop() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.terminate();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool SimProcess::running() const {
    // A process still starting does not count as running.
    return m_process.state() == QProcess::Running;
}

QString SendCountsDiffer(const QStringList& sent, const QStringList& expected) {
    QStringList differ;
    for (const QString& entry : expected) {
        // The last "=" separates the count, so a prefix may hold one itself: "+p==2" asks for two
        // lines starting with "+p=". A count of 0 demands that none was sent.
        const qsizetype at = entry.lastIndexOf(u'=');
        const QString prefix = entry.left(at);
        const qsizetype count = std::count_if(
            sent.begin(), sent.end(), [&](const QString& line) { return line.startsWith(prefix); });
        if (count != entry.mid(at + 1).toInt())
            differ << QStringLiteral("%1 sent %2 times, not %3")
                          .arg(prefix)
                          .arg(count)
                          .arg(entry.mid(at + 1));
    }
    return differ.join(QStringLiteral("; "));
}

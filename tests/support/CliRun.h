// Runs the real ulvarn-cli as an installer would and collects what it said.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "device/COMUtils.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"

struct CliRun {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// Far beyond any run: a silent module takes one failing transaction at the protocol's timing.
inline constexpr int kCliRunTimeoutMs = 4 * FailingTransactionMs(kProtocolTiming);

// Waits for a started process to end (killing it when it runs far too long) and takes
// what it said.
inline CliRun FinishRun(QProcess& process) {
    CliRun run;
    run.finished = process.waitForFinished(kCliRunTimeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Starts ulvarn-cli with args; whileRunning (when given) is called once it runs, with its
// process, e.g. to interrupt it.
inline CliRun RunCli(const QStringList& args,
                     const std::function<void(QProcess&)>& whileRunning = {}) {
    QProcess process;
    process.start(QStringLiteral(ULVARN_CLI_PATH), args);
    if (!process.waitForStarted()) return {};
    if (whileRunning) whileRunning(process);
    return FinishRun(process);
}

// As RunCli, with the arguments passed as these very bytes: QProcess would pass them through
// the file-name encoding, which is what is under test for a name that is not valid there.
inline CliRun RunCliWithBytes(const QList<QByteArray>& args) {
    QList<QByteArray> words{QByteArrayLiteral(ULVARN_CLI_PATH)};
    words << args;
    std::vector<char*> argv;
    for (QByteArray& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    QProcess process;
    // Runs in the child, after its channels are set up; prepared beforehand, as nothing may
    // allocate there.
    process.setChildProcessModifier([&argv] {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
    process.start(QStringLiteral(ULVARN_CLI_PATH), {});
    if (!process.waitForStarted()) return {};
    return FinishRun(process);
}

// As RunCli, with stdout and stderr on one pseudo-terminal (through util-linux's script) as
// an installer's terminal shows them, all in out; the terminal's "\r\n" line ends come back
// as "\n".
inline CliRun RunCliOnTerminal(const QStringList& args) {
    QStringList words{QStringLiteral(ULVARN_CLI_PATH)};
    words << args;
    for (QString& word : words) word = u'\'' + word.replace(u'\'', "'\\''") + u'\'';
    QProcess process;
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-qefc"), words.join(u' '), QStringLiteral("/dev/null")});
    if (!process.waitForStarted()) return {};
    process.closeWriteChannel();
    CliRun run = FinishRun(process);
    run.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return run;
}

inline QStringList Lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// --timing for runs that would wait out a time-out without measuring the protocol's schedule.
inline const QString kShortCliTiming = CliTiming(kShortTiming);

// A line the test itself sends after the tool has ended: whatever the tool sent comes before
// it in the transcript. True once the module has it.
inline bool MarkAfterRun(SimProcess& sim) {
    PortHandle handle = INVALID_PORT_HANDLE;
    if (!OpenPort(sim.portName().toStdString(), 19200, handle)) return false;
    const bool written = WritePortText(handle, "+v\r") == 3;
    ClosePort(handle);
    return written && sim.waitForReceivedLine(QStringLiteral("+v"), 5000);
}

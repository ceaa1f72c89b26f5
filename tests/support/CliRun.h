// Runs the real ulvarn-cli as an installer would and collects what it said.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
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

// The environment ulvarn-cli runs in: the test's, in a neutral locale (LANG=C, no LC_ALL or
// LC_MESSAGES), whose language is the program's own, Russian, whatever the machine's is.
inline QProcessEnvironment CliEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LC_MESSAGES"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    return environment;
}

// The same as "NAME=value" strings for execve, and the pointers to them, which must not be
// made in a child after fork.
struct ExecEnvironment {
    explicit ExecEnvironment(const QProcessEnvironment& environment = CliEnvironment()) {
        for (const QString& entry : environment.toStringList())
            entries.push_back(entry.toLocal8Bit().toStdString());
        for (std::string& entry : entries) pointers.push_back(entry.data());
        pointers.push_back(nullptr);
    }
    char** envp() { return pointers.data(); }

    std::vector<std::string> entries;
    std::vector<char*> pointers;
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

// Starts ulvarn-cli with args in environment; whileRunning (when given) is called once it
// runs, with its process, e.g. to interrupt it.
inline CliRun RunCli(const QStringList& args,
                     const std::function<void(QProcess&)>& whileRunning = {},
                     const QProcessEnvironment& environment = CliEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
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
    ExecEnvironment environment;
    QProcess process;
    // Runs in the child, after its channels are set up; prepared beforehand, as nothing may
    // allocate there.
    process.setChildProcessModifier([&argv, &environment] {
        ::execve(argv[0], argv.data(), environment.envp());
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
    process.setProcessEnvironment(CliEnvironment());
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

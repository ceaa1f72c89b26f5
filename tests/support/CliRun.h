// Runs the real ulvarn-cli as an installer would and collects what it said.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

struct CliRun {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// Far beyond a normal run; a silent module takes 4 × 5 s at the protocol's timing.
inline constexpr int kCliRunTimeoutMs = 90000;

// Starts ulvarn-cli with args; whileRunning (when given) is called once it runs, with its
// process, e.g. to interrupt it.
inline CliRun RunCli(const QStringList& args,
                     const std::function<void(QProcess&)>& whileRunning = {}) {
    QProcess process;
    process.start(QStringLiteral(ULVARN_CLI_PATH), args);
    CliRun run;
    if (!process.waitForStarted()) return run;
    if (whileRunning) whileRunning(process);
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

inline QStringList Lines(const QString& text) {
    return text.split(u'\n', Qt::SkipEmptyParts);
}

// "attempts,reply,boot,disconnect,poll" for --timing: short waits for tests that do not
// measure the protocol's own schedule.
inline const QString kShortCliTiming = QStringLiteral("4,1000,200,100,50");

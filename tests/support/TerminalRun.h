// Runs the real ulvarn-cli on a pseudo-terminal of its own, as an installer's terminal runs it:
// the terminal is its controlling terminal and its stdin, stdout and stderr. Ctrl+C typed there
// interrupts it through the terminal's own line discipline, and closing the terminal hangs it
// up (SIGHUP), as closing a terminal window does.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/CliRun.h"

class TerminalRun {
public:
    explicit TerminalRun(const QStringList& args) {
        std::vector<std::string> words{ULVARN_CLI_PATH};
        for (const QString& arg : args) words.push_back(arg.toStdString());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ExecEnvironment environment;
        // A terminal as a terminal emulator sets it up: line ends "\r\n", Ctrl+C interrupts
        // and is echoed as "^C".
        termios mode{};
        cfmakeraw(&mode);
        mode.c_oflag |= OPOST | ONLCR;
        mode.c_lflag |= ISIG | ECHO | ECHOCTL;
        mode.c_cc[VINTR] = 0x03;
        m_pid = forkpty(&m_terminal, nullptr, &mode, nullptr);
        if (m_pid == 0) {
            // As a program started from an interactive shell has them.
            signal(SIGINT, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            execve(argv[0], argv.data(), environment.envp());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_terminal >= 0) close(m_terminal);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    bool started() const { return m_pid > 0; }

    // Reads what the tool shows until ready() holds; false when it did not within timeoutMs.
    bool showUntil(const std::function<bool()>& ready, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!ready()) {
            if (deadline.hasExpired() || !readFor(kSliceMs)) return ready();
        }
        return true;
    }
    // Keys typed on the terminal.
    void type(const QByteArray& keys) {
        [[maybe_unused]] const ssize_t written = write(m_terminal, keys.constData(), keys.size());
    }
    // Closes the terminal: the tool's session is hung up and shows nothing more.
    void hangUp() {
        close(m_terminal);
        m_terminal = -1;
    }
    // Reads on until the tool has ended; its exit status, -1 when it was killed or did not end
    // within timeoutMs.
    int finish(int timeoutMs = kCliRunTimeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (m_terminal >= 0 && readFor(kSliceMs) && !deadline.hasExpired()) {
        }
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (deadline.hasExpired()) return -1;
            readFor(kSliceMs);
        }
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Everything shown so far, with the terminal's "\r\n" line ends.
    QString shown() const { return QString::fromUtf8(m_shown); }

private:
    static constexpr int kSliceMs = 20;

    // Waits up to ms for output and takes it; false once the terminal has nothing more to
    // give (the tool and everything it started have let go of it).
    bool readFor(int ms) {
        if (m_terminal < 0) {
            usleep(ms * 1000);
            return false;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_terminal, &readable);
        timeval wait{0, ms * 1000};
        if (select(m_terminal + 1, &readable, nullptr, nullptr, &wait) <= 0) return true;
        char bytes[4096];
        const ssize_t got = read(m_terminal, bytes, sizeof bytes);
        if (got <= 0) return false;
        m_shown.append(bytes, got);
        return true;
    }

    pid_t m_pid = -1;
    int m_terminal = -1;
    bool m_ended = false;
    QByteArray m_shown;
};

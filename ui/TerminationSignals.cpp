/*
 * Turns termination signals into a Qt signal emitted from the event loop. The handler stores the
 * signal's number and raises a count, both atomics, and outside Windows writes a byte to a pipe. A
 * socket notifier drains the pipe and calls tell(), which announces the new count; without a pipe
 * a timer calls it. endAsSignalled() later ends the process by the stored number.
 */
#include "ui/TerminationSignals.h"

#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <csignal>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Only lock-free atomics and write() are safe inside a signal handler.
std::atomic<int> g_count{0};
std::atomic<int> g_last{0};
static_assert(std::atomic<int>::is_always_lock_free);

#ifndef _WIN32
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_wakeWrite = -1;  // the pipe's end the handler writes its byte to

extern "C" void OnTermination(int signal) {
    // The handler may interrupt code that is about to read errno, and write() can change it, so
    // the old value is put back.
    const int saved = errno;
    g_last.store(signal);
    g_count.fetch_add(1);
    const char byte = 0;
    // A full pipe holds a wake-up already: the byte may be lost.
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &byte, 1);
    errno = saved;
}
#else
constexpr int kSignals[] = {SIGINT, SIGTERM};

extern "C" void OnTermination(int signal) {
    g_last.store(signal);
    g_count.fetch_add(1);
    // The C runtime puts the default back before it calls the handler.
    std::signal(signal, OnTermination);
}
#endif

// Where no pipe can wake the loop, it looks this often.
constexpr int kPollMs = 20;

}  // namespace

TerminationSignals& TerminationSignals::instance() {
    static TerminationSignals watch;
    return watch;
}

TerminationSignals::TerminationSignals() {
#ifndef _WIN32
    int ends[2];
    // The pipe is opened before the handlers go in, so the first signal finds it. Being
    // non-blocking, it cannot hold up the handler when full, and the draining loop ends once it is
    // empty.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeWrite = ends[1];
        m_notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this, readEnd = ends[0]] {
            char bytes[64];
            while (read(readEnd, bytes, sizeof bytes) > 0) {
            }
            tell();
        });
    }
    struct sigaction action {};
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        struct sigaction previous {};
        // Without a new action the call only queries, so an ignored signal is not caught even
        // briefly.
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
#else
    for (const int signal : kSignals) {
        if (std::signal(signal, OnTermination) == SIG_IGN) std::signal(signal, SIG_IGN);
    }
#endif
    if (m_notifier == nullptr) {
        m_poll = new QTimer(this);
        m_poll->setInterval(kPollMs);
        connect(m_poll, &QTimer::timeout, this, &TerminationSignals::tell);
        m_poll->start();
    }
}

int TerminationSignals::count() const {
    return g_count.load();
}

int TerminationSignals::lastSignal() const {
    return g_last.load();
}

void TerminationSignals::tell() {
    const int now = count();
    // Signals may merge: with 1 told and 3 counted, one arrived(3) goes out, and a later call with
    // nothing new stays silent.
    if (now == m_told) return;
    m_told = now;
    emit arrived(now);
}

void TerminationSignals::endAsSignalled() {
    const int signal = g_last.load();
    if (signal == 0) return;
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would stay pending after raise() and the process would run on.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
#else
    std::signal(signal, SIG_DFL);
#endif
    std::raise(signal);
}

/*
 * Counts SIGINT and SIGTERM in an atomic that the handler merely increments, while a timer
 * compares the count with the last one seen and emits interrupted() outside the handler.
 */
#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// Only a lock-free counter is safe to touch inside a signal handler.
std::atomic<int> interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kPollMs = 20;

extern "C" void CountInterrupt(int) {
    interrupts.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

InterruptWatch& InterruptWatch::instance() {
    static InterruptWatch watch;
    return watch;
}

InterruptWatch::InterruptWatch() {
    std::signal(SIGINT, CountInterrupt);
    std::signal(SIGTERM, CountInterrupt);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        const int now = count();
        // Several interrupts within one 20 ms interval give a single signal, though count()
        // includes them all.
        if (now == m_seen) return;
        m_seen = now;
        emit interrupted();
    });
    m_poll.start();
}

int InterruptWatch::count() const {
    return interrupts.load(std::memory_order_relaxed);
}

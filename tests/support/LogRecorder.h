// What the worker logs, as a test receives it: written on the worker's thread, read on the
// test's.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTest>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "device/COMThreadUnit.h"

struct LogEntry {
    QString mark;  // kMarkSent, kMarkReply, ...
    QString text;
    bool operator==(const LogEntry&) const = default;
};
Q_DECLARE_METATYPE(LogEntry)

// For QCOMPARE's report of a difference.
inline char* toString(const LogEntry& entry) {
    return QTest::toString(QStringLiteral("(%1, %2)").arg(entry.mark, entry.text.toHtmlEscaped()));
}

class LogRecorder {
public:
    // Installed while the worker is idle.
    void install(TCOMThread& worker) {
        worker.SetLog([this](TCOMThread*, const QString& text, const QString& mark) {
            std::lock_guard lock(m_lock);
            m_entries.append({mark, text});
            m_threads.push_back(std::this_thread::get_id());
        });
    }

    QList<LogEntry> entries() const {
        std::lock_guard lock(m_lock);
        return m_entries;
    }
    QList<LogEntry> withMark(const QString& mark) const {
        QList<LogEntry> result;
        for (const LogEntry& e : entries())
            if (e.mark == mark) result.append(e);
        return result;
    }
    QStringList marks() const {
        QStringList result;
        for (const LogEntry& e : entries()) result.append(e.mark);
        return result;
    }
    // The thread each entry was logged on, in the entries' order.
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(m_lock);
        return m_threads;
    }
    // The entries so far, which are then forgotten.
    QList<LogEntry> take() {
        std::lock_guard lock(m_lock);
        m_threads.clear();
        return std::exchange(m_entries, {});
    }

private:
    mutable std::mutex m_lock;
    QList<LogEntry> m_entries;
    std::vector<std::thread::id> m_threads;
};

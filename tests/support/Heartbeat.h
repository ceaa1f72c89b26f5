// Shows that the UI thread kept running while the worker waited: counts the turns of its
// event loop through a short timer, and the longest time between two of them. A blocked UI
// thread shows up as a long gap.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class Heartbeat {
public:
    Heartbeat() {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestGapMs = std::max(m_longestGapMs, m_sinceLast.restart());
            ++m_beats;
        });
        m_sinceLast.start();
        m_timer.start();
    }
    int beats() const { return m_beats; }
    qint64 longestGapMs() const { return m_longestGapMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestGapMs = 0;
    int m_beats = 0;
};

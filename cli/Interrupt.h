// Ctrl+C and SIGTERM for the command-line tool: counted, never acted on inside the signal
// handler. Waits look at the count and end in an orderly way, so the module still gets its
// "+rb" and the log is written.
#pragma once

#include <QObject>
#include <QTimer>

class InterruptWatch : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; the watch lives as long as the program.
    static InterruptWatch& instance();
    // How many interrupts have come so far.
    int count() const;

signals:
    void interrupted();

private:
    InterruptWatch();

    QTimer m_poll;
    int m_seen = 0;
};

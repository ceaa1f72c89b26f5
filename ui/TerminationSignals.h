// The requests to end the program from outside: SIGINT (Ctrl+C in a terminal), SIGTERM (a
// shutdown, kill) and SIGHUP (a logout, a closed terminal). The handler only counts them and
// wakes the event loop of the thread that installed the watch; the program then leaves by its
// own orderly road, so the module still gets its "+rb" and nothing kept is lost.
#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Installs the handlers on first use, from the main thread; the watch lives as long as
    // the program. A signal the program was started with ignored (nohup, a background job)
    // stays ignored.
    static TerminationSignals& instance();

    // How many have come so far; read at any moment, also before the event loop has run.
    int count() const;
    // The number of the latest one; 0 before any.
    int lastSignal() const;

    // Ends the process as the latest signal would have ended it, once the program has done
    // its own leaving: the parent (a shell, a session manager) sees it ended by that signal.
    // Returns only when no signal has come.
    static void endAsSignalled();

signals:
    // Another one has come; count() says how many so far. Emitted from the event loop.
    void arrived(int count);

private:
    TerminationSignals();
    void tell();

    QSocketNotifier* m_notifier = nullptr;  // where the handler's byte wakes the loop
    QTimer* m_poll = nullptr;               // where there is no pipe to wake it
    int m_told = 0;
};

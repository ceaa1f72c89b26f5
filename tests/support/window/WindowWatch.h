// Acts on one of the program's real modal windows (a message box, a file dialog, a dialog)
// while the command that opened it waits in the window's own event loop.
//
//     WindowWatch<QMessageBox> watch([](QMessageBox* box) { box->button(QMessageBox::No)->click();
//     }); form->mnuSave->trigger();  // returns once the box is answered QVERIFY(watch.acted());
//
// The watch looks among the visible top-level windows every few milliseconds, from whichever
// event loop runs, and acts once on the first window of type T (and matching, when a match
// is given). act may wait itself (QTRY_..., qWaitFor). A window that never comes must not
// hang the test: after timeoutMs the watch ends the modal window that blocks it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

template <class T>
class WindowWatch {
public:
    using Act = std::function<void(T*)>;
    using Match = std::function<bool(T*)>;

    explicit WindowWatch(Act act, Match match = {}, int timeoutMs = 10000)
        : m_act(std::move(act)), m_match(std::move(match)), m_timeoutMs(timeoutMs) {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(10);
    }

    bool acted() const { return m_acted; }

private:
    void Poll() {
        if (m_busy || m_acted) return;
        m_busy = true;
        if (T* window = Find()) {
            m_acted = true;
            m_timer.stop();
            m_act(window);
        } else if (m_clock.elapsed() > m_timeoutMs) {
            m_timer.stop();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(QDialog::Rejected);
        }
        m_busy = false;
    }

    T* Find() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            T* window = qobject_cast<T*>(widget);
            if (window != nullptr && window->isVisible() && (!m_match || m_match(window)))
                return window;
        }
        return nullptr;
    }

    Act m_act;
    Match m_match;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_busy = false;
    bool m_acted = false;
};

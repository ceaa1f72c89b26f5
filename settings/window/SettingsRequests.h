// The user's settings reads and writes while the worker is busy.
//
// The worker has one slot: a request given while it runs a command (the read that follows
// every connection, say) would replace a command it has not taken. Requests wait here, in the
// order made, and go to the worker one at a time when it has ended its last command and no
// modal window holds the program; they are dropped when the worker is released.
#pragma once

#include <QObject>
#include <QQueue>
#include <optional>

#include "device/WorkerOwner.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsModel.h"

class QWidget;

class SettingsRequests : public QObject {
    Q_OBJECT

public:
    // window: the main window, whose modal windows hold the requests back.
    SettingsRequests(QWidget* window, WorkerOwner& owner);

    // What a write is checked against when its read-back comes in.
    struct WriteCheck {
        DeviceSettings written;
        bool verBef33 = false;
    };

    void Read();
    // The strings are encoded at the request, so the module gets what the user saw then. The
    // write is followed by a read whose result is checked against check.
    void Write(const DeviceStrings& strings, const WriteCheck& check);
    // The check of the read-back whose result comes in now; none for an ordinary read.
    std::optional<WriteCheck> TakeCheck();

    // A write waits that was requested after the read whose result comes in now: the module
    // is about to hold what the window shows, so that result is stale.
    bool WriteWaiting() const;
    bool Pending() const { return !m_queue.isEmpty(); }
    void Clear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Request {
        quint64 worker;  // its serial
        WorkerCommand command;
        std::optional<WriteCheck> check = std::nullopt;  // a read-back
    };

    void Add(Request request);
    void Pump();

    QWidget* m_window;
    WorkerOwner& m_owner;
    QQueue<Request> m_queue;
    bool m_pumping = false;
    std::optional<WriteCheck> m_checking;  // the read-back handed over last
};

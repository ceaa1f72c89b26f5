// The user's settings reads and writes while the worker is busy, as plain code.
//
// The worker has one slot: a request given while it runs a command (the read that follows
// every connection, say) would replace a command it has not taken. Requests wait here, in the
// order made, and the one in front goes to the worker when its holder says the worker may take
// one; requests made for a worker that has since gone are dropped.
#pragma once

#include <QQueue>
#include <optional>

#include "device/WorkerCommand.h"
#include "settings/SettingsModel.h"

class SettingsRequestQueue {
public:
    // What a write is checked against when its read-back comes in.
    struct WriteCheck {
        DeviceSettings written;
        bool verBef33 = false;
    };

    // worker: the serial of the worker the request is for.
    void read(quint64 worker);
    // The strings are encoded at the request, so the module gets what the user saw then. The
    // write is followed by a read whose result is checked against check.
    void write(quint64 worker, const DeviceStrings& strings, const WriteCheck& check);

    // The command to give the worker now, which leaves the queue; none when nothing waits.
    // Requests for another worker than this one are dropped.
    std::optional<WorkerCommand> next(quint64 worker);
    // The check of the read-back whose result comes in now; none for an ordinary read.
    std::optional<WriteCheck> takeCheck();

    // A write waits that was requested after the read whose result comes in now: the module
    // is about to hold what the window shows, so that result is stale.
    bool writeWaiting() const;
    bool pending() const { return !m_queue.isEmpty(); }
    void clear();

private:
    struct Request {
        quint64 worker;
        WorkerCommand command;
        std::optional<WriteCheck> check = std::nullopt;  // a read-back
    };

    QQueue<Request> m_queue;
    std::optional<WriteCheck> m_checking;  // the read-back handed over last
};

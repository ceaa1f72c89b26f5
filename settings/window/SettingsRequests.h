// The user's settings reads and writes while the worker is busy.
//
// The worker has one slot: a request written while it runs a command (the read that follows
// every connection, say) would fill the strings it is still using or replace a command it
// has not taken. Requests wait here, in the order made, and go to the worker one at a time
// when it is idle; they are dropped when the worker is released.
#pragma once

#include <QObject>
#include <QQueue>
#include <QTimer>
#include <optional>

#include "settings/DeviceCodec.h"
#include "settings/SettingsModel.h"

class TCOMThread;
class TMainForm;

class SettingsRequests : public QObject {
    Q_OBJECT

public:
    explicit SettingsRequests(TMainForm* form);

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

private:
    struct Request {
        TCOMThread* worker;
        int command;
        DeviceStrings strings;
        std::optional<WriteCheck> check = std::nullopt;  // a read-back
    };

    void Add(Request request);
    void Pump();
    void HandOver(TCOMThread* worker, const Request& request);

    TMainForm* m_form;
    QQueue<Request> m_queue;
    QTimer m_timer;  // runs only while requests wait
    bool m_pumping = false;
    std::optional<WriteCheck> m_checking;  // the read-back handed over last
};

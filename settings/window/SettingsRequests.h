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

#include "settings/DeviceCodec.h"

class TCOMThread;
class TMainForm;

class SettingsRequests : public QObject {
    Q_OBJECT

public:
    explicit SettingsRequests(TMainForm* form);

    void Read();
    // The strings are encoded at the request, so the module gets what the user saw then.
    void Write(const DeviceStrings& strings);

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
    };

    void Add(Request request);
    void Pump();
    void HandOver(TCOMThread* worker, const Request& request);

    TMainForm* m_form;
    QQueue<Request> m_queue;
    QTimer m_timer;  // runs only while requests wait
    bool m_pumping = false;
};

// Notifications from the exchange worker to a receiver, as posted events.
//
// A receiver registers and gets a handle, like a window handle: the worker keeps only the
// number, so a notification to a receiver that has since gone is dropped, never delivered
// to freed memory. Posting never waits for the receiver's thread, and events reach a receiver
// in the order they were posted. DeviceReceiver turns them into signals.
#pragma once

#include <QEvent>
#include <QObject>
#include <QtGlobal>

#include "device/DeviceNotice.h"

using ReceiverHandle = quintptr;
inline constexpr ReceiverHandle kNoReceiver = 0;

// The window message number of device notifications (WM_USER + 1).
inline constexpr int WM_DEVICE_EVENT = 0x0401;

class DeviceEvent : public QEvent {
public:
    explicit DeviceEvent(DeviceNotice notice) : QEvent(eventType()), m_notice(std::move(notice)) {}
    static QEvent::Type eventType();
    int code() const { return m_notice.code; }  // wParam
    int message() const { return WM_DEVICE_EVENT; }
    // The serial number of the worker that posted it (0: not known), so a receiver can tell a
    // late notification of a released worker from one of its current worker.
    quint64 source() const { return m_notice.source; }
    const DeviceNotice& notice() const { return m_notice; }

private:
    DeviceNotice m_notice;
};

// Not a notification: the worker has ended the command it was given under ticket (each
// command given gets the next ticket of its worker), whether or not the command posted
// anything. Posted to the owner after the command's notifications.
class WorkerIdleEvent : public QEvent {
public:
    WorkerIdleEvent(quint64 source, quint64 ticket)
        : QEvent(eventType()), m_source(source), m_ticket(ticket) {}
    static QEvent::Type eventType();
    quint64 source() const { return m_source; }
    quint64 ticket() const { return m_ticket; }

private:
    quint64 m_source;
    quint64 m_ticket;
};

// Not a notification: a transaction has waited long (kWaitNoticeAfterMs) and is on a new
// attempt, or such a transaction has ended (transaction 0). Posted to the owner.
class WaitProgressEvent : public QEvent {
public:
    WaitProgressEvent(quint64 source, const WaitProgress& progress)
        : QEvent(eventType()), m_source(source), m_progress(progress) {}
    static QEvent::Type eventType();
    quint64 source() const { return m_source; }
    const WaitProgress& progress() const { return m_progress; }

private:
    quint64 m_source;
    WaitProgress m_progress;
};

// Held by a receiver for as long as it may get notifications; unregisters on destruction.
class ReceiverRegistration {
public:
    explicit ReceiverRegistration(QObject* receiver);
    ~ReceiverRegistration();
    ReceiverRegistration(const ReceiverRegistration&) = delete;
    ReceiverRegistration& operator=(const ReceiverRegistration&) = delete;
    ReceiverHandle handle() const { return m_handle; }

private:
    ReceiverHandle m_handle;
};

// Posts the event to the receiver of handle from any thread, taking it over. False when no
// such receiver exists (the event is then lost, as a message to a closed window is).
bool PostToReceiver(ReceiverHandle handle, QEvent* event);
// A notification of code alone, as from a worker of serial source.
bool PostDeviceEvent(ReceiverHandle handle, int code, quint64 source = 0);
bool PostDeviceEvent(ReceiverHandle handle, const DeviceNotice& notice);

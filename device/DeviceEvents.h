// Notifications from the exchange worker to a window, as posted events.
//
// A receiver registers and gets a handle, like a window handle: the worker keeps only the
// number, so a notification to a receiver that has since gone is dropped, never delivered
// to freed memory. Posting never waits for the receiver's thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <QtGlobal>

using ReceiverHandle = quintptr;
inline constexpr ReceiverHandle kNoReceiver = 0;

// The window message number of device notifications (WM_USER + 1).
inline constexpr int WM_DEVICE_EVENT = 0x0401;

// Notification codes (the event's wParam).
enum : int {
    ntPortOpened = 0,
    ntPortFailed = 1,
    ntExchangeError = 2,
    ntVersionRead = 3,
    ntBootOk = 4,
    ntBootFailed = 5,
    ntEraseOk = 6,
    ntEraseFailed = 7,
    ntSettingsRead = 8,  // at the main window
    ntBlockOk = 8,       // at the upload window
    ntBlockFailed = 9,
    ntSpeedDetected = 10,  // at the owner: cmdDetectSpeed has ended
};

class DeviceEvent : public QEvent {
public:
    explicit DeviceEvent(int code, quint64 source = 0)
        : QEvent(eventType()), m_code(code), m_source(source) {}
    static QEvent::Type eventType();
    int code() const { return m_code; }  // wParam
    int message() const { return WM_DEVICE_EVENT; }
    // The serial number of the worker that posted it (0: not known), so a receiver can tell a
    // late notification of a released worker from one of its current worker.
    quint64 source() const { return m_source; }

private:
    int m_code;
    quint64 m_source;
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

// Posts DeviceEvent(code) to the receiver of handle from any thread. False when no such
// receiver exists (the notification is then lost, as a message to a closed window is).
bool PostDeviceEvent(ReceiverHandle handle, int code, quint64 source = 0);

/*
 * Keeps a table from handles to live receivers and posts events through it, all under one mutex.
 * ReceiverRegistration adds and removes the entries, while both PostDeviceEvent forms end in
 * PostToReceiver, which looks the handle up at each post. The event types are registered with Qt
 * on first use.
 */
#include "device/DeviceEvents.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>

namespace {

// The one table shared by every worker and receiver of the process.
struct Registry {
    QMutex mutex;
    QHash<ReceiverHandle, QObject*> receivers;
    // Starts at 1, so kNoReceiver is not handed out, and counts up, so an old handle does not lead
    // to a newer receiver.
    ReceiverHandle next = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

QEvent::Type RegisteredType(int hint) {
    // Qt takes the hint only if it is free, so compare types through eventType(), not by number.
    return static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + hint));
}

}  // namespace

QEvent::Type DeviceEvent::eventType() {
    static const QEvent::Type type = RegisteredType(WM_DEVICE_EVENT);
    return type;
}

QEvent::Type WorkerIdleEvent::eventType() {
    static const QEvent::Type type = RegisteredType(WM_DEVICE_EVENT + 1);
    return type;
}

QEvent::Type WaitProgressEvent::eventType() {
    static const QEvent::Type type = RegisteredType(WM_DEVICE_EVENT + 2);
    return type;
}

ReceiverRegistration::ReceiverRegistration(QObject* receiver) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    m_handle = r.next++;
    r.receivers.insert(m_handle, receiver);
}

ReceiverRegistration::~ReceiverRegistration() {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.receivers.remove(m_handle);
}

bool PostToReceiver(ReceiverHandle handle, QEvent* event) {
    // Deletes the event on the early return; postEvent owns it after release().
    std::unique_ptr<QEvent> owned(event);
    Registry& r = registry();
    // Posting under the lock: the receiver cannot unregister (and be freed) meanwhile.
    QMutexLocker lock(&r.mutex);
    QObject* receiver = r.receivers.value(handle, nullptr);
    if (receiver == nullptr) return false;
    QCoreApplication::postEvent(receiver, owned.release());
    return true;
}

bool PostDeviceEvent(ReceiverHandle handle, int code, quint64 source) {
    DeviceNotice notice;
    notice.code = code;
    notice.source = source;
    return PostDeviceEvent(handle, notice);
}

bool PostDeviceEvent(ReceiverHandle handle, const DeviceNotice& notice) {
    return PostToReceiver(handle, new DeviceEvent(notice));
}

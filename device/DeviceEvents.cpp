/*
 * Keeps one process-wide table from handle numbers to receivers and posts events through it.
 * Registering, unregistering and posting all take the same mutex.
 */
#include "device/DeviceEvents.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Registry {
    QMutex mutex;
    QHash<ReceiverHandle, QObject*> receivers;
    // Starts at 1 because 0 is kNoReceiver, and counts up so that a removed receiver's number is
    // not handed to the next one.
    ReceiverHandle next = 1;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

QEvent::Type DeviceEvent::eventType() {
    // Registered once; Qt may return another number if the requested one is taken.
    static const auto type =
        static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + WM_DEVICE_EVENT));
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

bool PostDeviceEvent(ReceiverHandle handle, int code, quint64 source) {
    Registry& r = registry();
    // Posting under the lock: the receiver cannot unregister (and be freed) meanwhile.
    QMutexLocker lock(&r.mutex);
    QObject* receiver = r.receivers.value(handle, nullptr);
    if (receiver == nullptr) return false;
    // Qt's event queue owns the event from here.
    QCoreApplication::postEvent(receiver, new DeviceEvent(code, source));
    return true;
}

/*
 * Sorts incoming events by their registered type and emits the matching signal with the event's
 * contents.
 */
#include "device/DeviceReceiver.h"

DeviceReceiver::DeviceReceiver(QObject* parent) : QObject(parent) {}

bool DeviceReceiver::event(QEvent* e) {
    if (e->type() == DeviceEvent::eventType()) {
        emit notified(static_cast<DeviceEvent*>(e)->notice());
        return true;
    }
    if (e->type() == WorkerIdleEvent::eventType()) {
        const auto* idleEvent = static_cast<WorkerIdleEvent*>(e);
        emit idle(idleEvent->source(), idleEvent->ticket());
        return true;
    }
    if (e->type() == WaitProgressEvent::eventType()) {
        const auto* progressEvent = static_cast<WaitProgressEvent*>(e);
        emit progress(progressEvent->source(), progressEvent->progress());
        return true;
    }
    // Everything else, such as timers and deferred deletion, still needs QObject's own handling.
    return QObject::event(e);
}

#include "settings/SettingsRequestQueue.h"

#include <utility>

void SettingsRequestQueue::read(quint64 worker) {
    m_queue.enqueue({worker, WorkerCommand::readSettings()});
}

void SettingsRequestQueue::write(quint64 worker, const DeviceStrings& strings,
                                 const WriteCheck& check) {
    m_queue.enqueue({worker, WorkerCommand::writeSettings(strings)});
    m_queue.enqueue({worker, WorkerCommand::readSettings(), check});
}

std::optional<WorkerCommand> SettingsRequestQueue::next(quint64 worker) {
    if (m_queue.isEmpty()) return std::nullopt;
    if (m_queue.head().worker != worker) {
        clear();
        return std::nullopt;
    }
    const Request request = m_queue.dequeue();
    m_checking = request.check;
    return request.command;
}

std::optional<SettingsRequestQueue::WriteCheck> SettingsRequestQueue::takeCheck() {
    return std::exchange(m_checking, std::nullopt);
}

bool SettingsRequestQueue::writeWaiting() const {
    for (const Request& request : m_queue) {
        if (request.command.code == cmdWriteSettings) return true;
    }
    return false;
}

void SettingsRequestQueue::clear() {
    m_queue.clear();
    m_checking.reset();
}

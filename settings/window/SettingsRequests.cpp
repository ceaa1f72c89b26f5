#include "settings/window/SettingsRequests.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <utility>

SettingsRequests::SettingsRequests(QWidget* window, WorkerOwner& owner)
    : QObject(window), m_window(window), m_owner(owner) {
    connect(&m_owner, &WorkerOwner::commandEnded, this, &SettingsRequests::Pump);
    connect(&m_owner, &WorkerOwner::released, this, &SettingsRequests::Clear);
    // A request held back by a modal window goes once the window has closed.
    m_window->installEventFilter(this);
}

bool SettingsRequests::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowUnblocked && !m_queue.isEmpty())
        QMetaObject::invokeMethod(this, &SettingsRequests::Pump, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void SettingsRequests::Read() {
    if (TCOMThread* worker = m_owner.worker())
        Add({worker->Serial(), WorkerCommand::ReadSettings()});
}

void SettingsRequests::Write(const DeviceStrings& strings, const WriteCheck& check) {
    TCOMThread* worker = m_owner.worker();
    if (worker == nullptr) return;
    Add({worker->Serial(), WorkerCommand::WriteSettings(strings)});
    Add({worker->Serial(), WorkerCommand::ReadSettings(), check});
}

std::optional<SettingsRequests::WriteCheck> SettingsRequests::TakeCheck() {
    return std::exchange(m_checking, std::nullopt);
}

bool SettingsRequests::WriteWaiting() const {
    for (const Request& request : m_queue) {
        if (request.command.code == cmdWriteSettings) return true;
    }
    return false;
}

void SettingsRequests::Clear() {
    m_queue.clear();
    m_checking.reset();
}

void SettingsRequests::Add(Request request) {
    m_queue.enqueue(std::move(request));
    Pump();
}

void SettingsRequests::Pump() {
    // Handlers run from here may show a modal box.
    if (m_pumping || m_queue.isEmpty()) return;
    QScopedValueRollback guard(m_pumping, true);
    TCOMThread* worker = m_owner.worker();
    if (worker == nullptr || worker->Serial() != m_queue.head().worker) {
        Clear();
        return;
    }
    // A modal window (the firmware upload) owns the worker meanwhile.
    if (!m_owner.idle() || QApplication::activeModalWidget() != nullptr) return;
    const Request request = m_queue.dequeue();
    m_checking = request.check;
    // The code with its strings in one step: the worker takes both together.
    m_owner.give(request.command);
}

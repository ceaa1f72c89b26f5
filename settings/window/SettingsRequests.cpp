#include "settings/window/SettingsRequests.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <utility>

#include "ui/window/MainFormUnit.h"

namespace {
constexpr int kPollMs = 50;  // the worker's own turn
}

SettingsRequests::SettingsRequests(TMainForm* form) : QObject(form), m_form(form) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &SettingsRequests::Pump);
}

void SettingsRequests::Read() {
    Add({m_form->Thread(), cmdReadSettings, {}});
}

void SettingsRequests::Write(const DeviceStrings& strings, const WriteCheck& check) {
    Add({m_form->Thread(), cmdWriteSettings, strings});
    Add({m_form->Thread(), cmdReadSettings, {}, check});
}

std::optional<SettingsRequests::WriteCheck> SettingsRequests::TakeCheck() {
    return std::exchange(m_checking, std::nullopt);
}

bool SettingsRequests::WriteWaiting() const {
    for (const Request& request : m_queue) {
        if (request.command == cmdWriteSettings) return true;
    }
    return false;
}

void SettingsRequests::Clear() {
    m_queue.clear();
    m_checking.reset();
    m_timer.stop();
}

void SettingsRequests::Add(Request request) {
    if (request.worker == nullptr) return;
    m_queue.enqueue(std::move(request));
    Pump();
}

void SettingsRequests::Pump() {
    // Handlers run from here may show a modal box, whose loop runs this timer too.
    if (m_pumping) return;
    QScopedValueRollback guard(m_pumping, true);
    while (!m_queue.isEmpty()) {
        TCOMThread* worker = m_form->Thread();
        if (worker == nullptr || worker != m_queue.head().worker) {
            m_queue.clear();
            break;
        }
        // A modal window (the firmware upload) owns the worker meanwhile.
        if (worker->Busy() || QApplication::activeModalWidget() != nullptr) break;
        // The last command's notification was posted before the worker went idle; it reads
        // the worker's strings, so it is handled before anything refills them.
        QCoreApplication::sendPostedEvents(m_form, DeviceEvent::eventType());
        if (m_queue.isEmpty() || m_form->Thread() != worker || worker->Busy()) continue;
        HandOver(worker, m_queue.dequeue());
        break;
    }
    if (m_queue.isEmpty())
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void SettingsRequests::HandOver(TCOMThread* worker, const Request& request) {
    if (request.command == cmdWriteSettings) {
        worker->setStrCom(request.strings.StrCom);
        if (!worker->VerBef33()) worker->setStrHS(request.strings.StrHS);
        worker->setStrPar(request.strings.StrPar);
    }
    m_checking = request.check;
    // Always last: the strings are complete before the worker can see the command.
    worker->setCommand(request.command);
}

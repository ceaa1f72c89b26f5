/*
 * Drives a real main window through its own actions and connection dialog. The constructor scripts
 * the dialog before it creates the window; startConnecting stores the port and speed and triggers
 * ConnectBtn, and the scripted handler reads them when the dialog is run. The waits process events
 * until the window reports its state through MainFormProbe, and the state checks return an empty
 * string or the first difference found.
 */
#include "support/window/WindowRig.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <utility>

#include "support/WorkerRig.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/common/Pictures.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// The worker is looked up anew on each poll, since events handled during the wait may remove it;
// Idle is asked only while there is one.
bool Settled(TMainForm& window, int timeoutMs) {
    return QTest::qWaitFor(
        [&] { return window.Thread() != nullptr && MainFormProbe(window).Idle(); }, timeoutMs);
}

}  // namespace

// Compares rendered pixels, because two QIcon objects made from the same picture need not be
// otherwise identifiable as equal.
bool SamePicture(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

void PickConnection(TConnectForm& dialog, const QString& port, int speedIndex) {
    dialog.form()->PortCombo->setCurrentText(port);
    if (speedIndex >= 0) dialog.form()->SpeedCombo->setCurrentIndex(speedIndex);
}

bool WaitConnected(TMainForm& window, int timeoutMs) {
    // Without a worker this fails at once instead of waiting out the time, as when the dialog was
    // cancelled.
    return window.Thread() != nullptr &&
           QTest::qWaitFor([&] { return MainFormProbe(window).ConnectTag() == 1; }, timeoutMs) &&
           Settled(window, timeoutMs);
}

QString DisconnectedState(TMainForm& window) {
    const MainFormProbe probe(window);
    Ui::TMainForm* form = probe.form();
    // The checks run in order and the first mismatch is returned, so a lingering worker is
    // reported ahead of the controls that depend on it.
    if (window.Thread() != nullptr) return QStringLiteral("worker still there");
    if (probe.ConnectTag() != 0) return QStringLiteral("ConnectBtn tag 1");
    if (window.Connected()) return QStringLiteral("connected");
    if (!form->ConnectBtn->isEnabled()) return QStringLiteral("ConnectBtn disabled");
    if (form->ConnectBtn->toolTip() != QStringLiteral("Подключение"))
        return QStringLiteral("ConnectBtn hint ") + form->ConnectBtn->toolTip();
    if (!SamePicture(form->ConnectBtn->icon(), Picture(0)))
        return QStringLiteral("ConnectBtn shows the disconnect picture");
    if (!form->mnuConn->isEnabled() || form->mnuDisc->isEnabled() ||
        !form->mnuRecoverFW->isEnabled())
        return QStringLiteral("connection menu items");
    for (QAction* action : {form->BtnFromPCN, form->BtnToPCN, form->BtnDefSet, form->mnuDefSet,
                            form->BtnFwLoad, form->mnuFW->menuAction()})
        if (action->isEnabled()) return action->objectName() + QStringLiteral(" enabled");
    if (!probe.StatusPanel(0)->text().isEmpty() || !probe.StatusPanel(1)->text().isEmpty())
        return QStringLiteral("status panels not empty");
    return {};
}

WindowRig::WindowRig(const ExchangeTiming& timing) : m_timing(timing) {
    // The handler captures this and reads the dialog fields when it runs, so a test can change
    // them between connections.
    prompts.onDialog("TConnectForm", [this](QDialog* dialog) {
        dialog->show();  // fills its lists as the real dialog does
        auto* connect = static_cast<TConnectForm*>(dialog);
        // Noted before the port is picked, so it tells what the dialog itself listed.
        dialogPortListed = connect->form()->PortCombo->findText(dialogPort) >= 0;
        PickConnection(*connect, dialogPort, dialogSpeed);
        if (beforeAnswer) beforeAnswer(*connect);
        // Read after beforeAnswer has run, which lets that callback still change the result.
        return dialogAnswer;
    });
    createWindow();
}

WindowRig::~WindowRig() = default;

void WindowRig::createWindow() {
    window = std::make_unique<TMainForm>();
    // Set before the window is used, so the first worker it creates already has this timing.
    probe().SetExchangeTiming(m_timing);
    window->show();
}

void WindowRig::reopen() {
    // The old window is destroyed first; assigning the new one directly would construct it while
    // the old one still existed.
    window.reset();
    createWindow();
}

bool WindowRig::connectTo(SimProcess& sim, int speedIndex) {
    // A simulator already running is reused, so a test can reconnect to the same one.
    if (!sim.running() && !sim.start()) return false;
    return connectTo(sim.portName(), speedIndex);
}

bool WindowRig::connectTo(const QString& port, int speedIndex) {
    startConnecting(port, speedIndex);
    return WaitConnected(*window);
}

void WindowRig::startConnecting(const SimProcess& sim, int speedIndex) {
    startConnecting(sim.portName(), speedIndex);
}

void WindowRig::startConnecting(const QString& port, int speedIndex) {
    dialogPort = port;
    dialogSpeed = speedIndex;
    form()->ConnectBtn->trigger();
}

bool WindowRig::settled(int timeoutMs) {
    return Settled(*window, timeoutMs);
}

QString WindowRig::connectsAgain() {
    // The tag is 1 while connected, and the same button then disconnects. The next check does not
    // wait: the worker must be gone once trigger returns.
    if (probe().ConnectTag() == 1) form()->ConnectBtn->trigger();
    if (window->Thread() != nullptr) return QStringLiteral("still connected");
    // Messages from earlier steps stay in the list, so only growth beyond this count is held
    // against the new connection.
    const qsizetype shown = prompts.messages.size();
    // Answered as a user who connects does, whatever the test scripted before.
    const int answer = std::exchange(dialogAnswer, int(QDialog::Accepted));
    std::function<void(TConnectForm&)> before = std::exchange(beforeAnswer, nullptr);
    // Replaces the simulator of an earlier call, which is possible here because the window has no
    // worker left.
    healthy = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-pace")});
    const bool connected = connectTo(*healthy);
    // Restored before any result is checked, so an early return also leaves the test's script as
    // it was. dialogPort and dialogSpeed keep the values of this connection.
    dialogAnswer = answer;
    beforeAnswer = std::move(before);
    if (!connected) return QStringLiteral("no connection to a healthy module");
    if (probe().StatusPanel(1)->text() != kHealthyVersion)
        return QStringLiteral("version shown: ") + probe().StatusPanel(1)->text();
    // Only the first five lines received are compared, in order: later lines do not matter, while
    // fewer than five count as a difference.
    const QStringList connecting{"+sp", "+v", "+p", "+r", "+h"};
    if (healthy->received().mid(0, connecting.size()) != connecting)
        return QStringLiteral("lines: ") + healthy->received().join(u' ');
    if (prompts.messages.size() != shown)
        return QStringLiteral("message: ") + prompts.lastMessage();
    return {};
}

// The real main window with its connection dialog answered by script, for the fault tests
// that go through the window. A test that includes this includes the generated
// ui_ConnectFormUnit.h and ui_MainFormUnit.h itself, so that they are generated for it.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <memory>

#include "FaultRig.h"
#include "support/SimProcess.h"
#include "support/TestText.h"
#include "support/ui/ScriptedPrompts.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace fault {

constexpr int kSpeed9600 = 2;  // indexes in the connection dialog's speed list
constexpr int kSpeed19200 = 3;

const QString kReadError = QStringLiteral("Ошибка считывания информации из прибора");

class WindowRig {
public:
    WindowRig() {
        prompts.onDialog("TConnectForm", [this](QDialog* dialog) {
            dialog->show();  // fills its lists as the real dialog does
            Ui::TConnectForm* ui = static_cast<TConnectForm*>(dialog)->form();
            ui->PortCombo->setCurrentText(dialogPort);
            ui->SpeedCombo->setCurrentIndex(dialogSpeed);
            return int(QDialog::Accepted);
        });
        window = std::make_unique<TMainForm>();
        window->show();
    }

    Ui::TMainForm* form() const { return window->form(); }

    // Starts the simulator unless it runs, connects through the dialog and waits until the
    // settings read that follows the version read has ended.
    bool connectTo(SimProcess& sim, int speedIndex = kSpeed19200) {
        if (!sim.running() && !sim.start()) return false;
        startConnecting(sim, speedIndex);
        return window->Thread() != nullptr &&
               QTest::qWaitFor([this] { return window->ConnectTag() == 1; }, 10000) &&
               settled(10000);
    }
    // Clicks Connect with the simulator's port in the dialog and returns at once.
    void startConnecting(const SimProcess& sim, int speedIndex = kSpeed19200) {
        dialogPort = sim.portName();
        dialogSpeed = speedIndex;
        form()->ConnectBtn->trigger();
    }
    // The worker exists and is idle, and what it posted has been handled.
    bool settled(int timeoutMs) {
        const bool idle = QTest::qWaitFor(
            [this] { return window->Thread() != nullptr && !window->Thread()->Busy(); }, timeoutMs);
        QCoreApplication::sendPostedEvents();
        return idle;
    }

    // The state after the disconnect step: no worker, Connect enabled and ready to connect.
    QString disconnectedState() const {
        if (window->Thread() != nullptr) return QStringLiteral("worker still there");
        if (window->ConnectTag() != 0) return QStringLiteral("ConnectBtn tag 1");
        if (!form()->ConnectBtn->isEnabled()) return QStringLiteral("ConnectBtn disabled");
        if (!form()->mnuConn->isEnabled() || form()->mnuDisc->isEnabled())
            return QStringLiteral("connection menu items");
        for (QAction* action : {form()->BtnFromPCN, form()->BtnToPCN, form()->BtnDefSet,
                                form()->mnuDefSet, form()->BtnFwLoad})
            if (action->isEnabled()) return action->objectName() + QStringLiteral(" enabled");
        if (!window->StatusPanel(0)->text().isEmpty() || !window->StatusPanel(1)->text().isEmpty())
            return QStringLiteral("status panels not empty");
        return {};
    }

    // Disconnects if need be, then connects to a new healthy simulator and reads its version
    // and settings without a message. Empty when it did, else what went wrong.
    QString connectsAgain() {
        if (window->ConnectTag() == 1) form()->ConnectBtn->trigger();
        if (window->Thread() != nullptr) return QStringLiteral("still connected");
        const qsizetype shown = prompts.messages.size();
        healthy = std::make_unique<SimProcess>(QStringList{QStringLiteral("--no-pace")});
        if (!connectTo(*healthy)) return QStringLiteral("no connection to a healthy module");
        if (window->StatusPanel(1)->text() != kHealthyVersion)
            return QStringLiteral("version shown: ") + window->StatusPanel(1)->text();
        const QStringList connecting{"+sp", "+v", "+p", "+r", "+h"};
        if (healthy->received().mid(0, connecting.size()) != connecting)
            return QStringLiteral("lines: ") + healthy->received().join(u' ');
        if (prompts.messages.size() != shown)
            return QStringLiteral("message: ") + prompts.lastMessage();
        return {};
    }

    ScriptedPrompts prompts;              // outlives the window
    std::unique_ptr<SimProcess> healthy;  // outlives the worker that talks to it
    std::unique_ptr<TMainForm> window;
    QString dialogPort;
    int dialogSpeed = kSpeed19200;
};

}  // namespace fault

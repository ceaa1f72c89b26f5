// The connection dialog names each port and follows the ports while it is open: through the
// real dialog offscreen and module simulators on pseudo-terminals.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "support/SimProcess.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui_ConnectFormUnit.h"

class tst_connectdialog_ports : public QObject {
    Q_OBJECT

private slots:
    void selectedPort_namedBeneathTheListAndInItsTooltip();
    void list_followsPortsWhileOpen_keepingTheSelection();
};

void tst_connectdialog_ports::selectedPort_namedBeneathTheListAndInItsTooltip() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    TConnectForm dialog;
    dialog.setCOM(sim.portName());
    dialog.show();
    Ui::TConnectForm* ui = dialog.form();
    QCOMPARE(ui->PortCombo->currentText(), sim.portName());
    QCOMPARE(ui->PortInfoLabel->text(), QStringLiteral("Имитатор модуля (ulvarn-sim)"));
    QCOMPARE(ui->PortCombo->itemData(ui->PortCombo->currentIndex(), Qt::ToolTipRole).toString(),
             QStringLiteral("Имитатор модуля (ulvarn-sim)"));
    // The designed list stays as it was designed.
    QCOMPARE(ui->PortCombo->geometry(), QRect(92, 37, 85, 21));
}

void tst_connectdialog_ports::list_followsPortsWhileOpen_keepingTheSelection() {
    SimProcess kept({"--no-pace"});
    QVERIFY(kept.start());
    TConnectForm dialog;
    dialog.setCOM(kept.portName());
    dialog.show();
    QComboBox* ports = dialog.form()->PortCombo;
    QCOMPARE(ports->currentText(), kept.portName());

    // A port plugged in appears within a second; the choice stays.
    auto plugged = std::make_unique<SimProcess>(QStringList{"--no-pace"});
    QVERIFY(plugged->start());
    const QString pluggedName = plugged->portName();
    QTRY_VERIFY_WITH_TIMEOUT(ports->findText(pluggedName) >= 0, 1500);
    QCOMPARE(ports->currentText(), kept.portName());

    // Pulled out, it goes within a second; the choice still stays.
    plugged.reset();
    QTRY_VERIFY_WITH_TIMEOUT(ports->findText(pluggedName) < 0, 1500);
    QCOMPARE(ports->currentText(), kept.portName());

    // The chosen one pulled out: another is chosen, or none when none is left.
    const QString keptName = kept.portName();
    kept.stop();
    QTRY_VERIFY_WITH_TIMEOUT(ports->findText(keptName) < 0, 1500);
    QCOMPARE(ports->currentIndex(), ports->count() > 0 ? 0 : -1);
}

QTEST_MAIN(tst_connectdialog_ports)
#include "tst_connectdialog_ports.moc"

// The connection dialog, driven directly and through the main window's ExecConnectDialog.
// Its port list is the real ListPorts: the test announces virtual ports as links in a
// runtime folder of its own, so nothing else running at the same time can change the list.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "device/COMUtils.h"
#include "device/PortDetails.h"
#include "support/TestText.h"
#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

// Checks the connection dialog against a port list the test controls, first by itself and then as
// the main window runs it with scripted answers. init points XDG_RUNTIME_DIR at a new folder and
// creates the file that announcePorts links to, so ports can be announced only after it, and have
// to be announced before the dialog that should list them is shown or refreshed. Where the first
// port is expected, firstListedPort asks ListPorts for it at that moment instead of assuming COM1.
// The window tests go through ScriptedPrompts, whose handler fills in the dialog and returns its
// result.
class tst_connectdialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window_hasDesignedCaptionControlsAndFocus();
    void closingByFrame_cancels();
    void preselection_data();
    void preselection();
    void refresh_selectsFirstPortAgain();
    void lastPort_proposedOverTheOnlyUsbAdapter_data();
    void lastPort_proposedOverTheOnlyUsbAdapter();
    void execConnectDialog_data();
    void execConnectDialog();
    void confirmedPort_isProposedByNextDialog();

private:
    // Announces the ports as links to an existing file; stale ones would be hidden.
    void announcePorts(const QStringList& names);
    // The first entry of the system's list, as the dialog must propose it.
    static QString firstListedPort();

    // A new folder for each test, holding the file "line" and the ulvarn-ports folder of links;
    // resetting it deletes them all.
    std::unique_ptr<QTemporaryDir> m_runtime;
    // The environment belongs to the whole process. Without putting this value back, the next init
    // would save the path of a deleted folder as the one to return to.
    QByteArray m_savedRuntime;
};

void tst_connectdialog::init() {
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    // Mode 0700, which the XDG rules ask of a runtime folder.
    QVERIFY(QFile::setPermissions(m_runtime->path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    // Opening for writing creates the empty file, and the destructor closes it. Every announced
    // link points to it.
    QFile target(m_runtime->filePath(QStringLiteral("line")));
    QVERIFY(target.open(QIODevice::WriteOnly));
}

void tst_connectdialog::cleanup() {
    // Restored before the folder is deleted, so the variable never names a folder that has gone.
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    m_runtime.reset();
}

void tst_connectdialog::announcePorts(const QStringList& names) {
    QDir folder(m_runtime->path());
    // mkpath also succeeds when the folder is already there, so a test may announce more ports
    // later. Each name must be new, though, because QFile::link fails on an existing one. A failed
    // QVERIFY here marks the test as failed but returns only from this helper; the caller runs on.
    QVERIFY(folder.mkpath(QStringLiteral("ulvarn-ports")));
    for (const QString& name : names) {
        QVERIFY(QFile::link(m_runtime->filePath(QStringLiteral("line")),
                            m_runtime->filePath(QStringLiteral("ulvarn-ports/") + name)));
    }
}

QString tst_connectdialog::firstListedPort() {
    std::vector<std::string> names;
    ListPorts(names);
    // With no ports the result is a null string, which compares equal to the empty currentText of
    // a combo box without entries.
    return names.empty() ? QString() : QString::fromStdString(names.front());
}

void tst_connectdialog::window_hasDesignedCaptionControlsAndFocus() {
    TConnectForm dialog;
    Ui::TConnectForm* ui = dialog.form();
    QCOMPARE(dialog.objectName(), QStringLiteral("TConnectForm"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Подключение"));
    QCOMPARE(dialog.size(), QSize(245, 176));
    QCOMPARE(dialog.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(dialog.font().pointSize(), 8);
    QCOMPARE(Shown(ui->Label1->text()), QStringLiteral("COM порт:"));
    QCOMPARE(Shown(ui->Label2->text()), QStringLiteral("Скорость:"));
    QCOMPARE(Shown(ui->ConnectButton->text()), QStringLiteral("Подключить"));
    QCOMPARE(ui->PortCombo->geometry(), QRect(92, 37, 85, 21));
    QCOMPARE(ui->SpeedCombo->geometry(), QRect(92, 85, 114, 21));
    QCOMPARE(ui->ConnectButton->geometry(), QRect(131, 128, 75, 25));
    QVERIFY(!ui->PortCombo->isEditable());
    QVERIFY(!ui->SpeedCombo->isEditable());
    // The order counts as well as the texts: execConnectDialog picks speeds by index, where 2 is
    // 9600 and 3 is 19200.
    QStringList speeds;
    for (int i = 0; i < ui->SpeedCombo->count(); ++i) speeds << ui->SpeedCombo->itemText(i);
    QCOMPARE(speeds, (QStringList{"1200", "2400", "9600", "19200"}));

    // The refresh button: a picture only, out of the tab order.
    QToolButton* refresh = ui->UpdateButton;
    QCOMPARE(refresh->geometry(), QRect(183, 37, 23, 22));
    QVERIFY(refresh->text().isEmpty());
    QVERIFY(refresh->toolTip().isEmpty());
    QCOMPARE(refresh->focusPolicy(), Qt::NoFocus);
    QVERIFY(refresh->autoRaise());
    const QImage picture = refresh->icon().pixmap(16, 16).toImage();
    QCOMPARE(picture.size(), QSize(16, 16));
    // One clearly blue pixel, more than half opaque, is enough, and both loops stop at it. A pixel
    // of red 40, green 90, blue 200 passes, as 200 is above 100 and above 120. White or grey never
    // does, its three parts being equal.
    bool blue = false;
    for (int y = 0; y < 16 && !blue; ++y) {
        for (int x = 0; x < 16 && !blue; ++x) {
            const QColor c = picture.pixelColor(x, y);
            blue = c.alpha() > 128 && c.blue() > c.red() + 60 && c.blue() > c.green() + 30;
        }
    }
    QVERIFY2(blue, "the refresh picture was not drawn");

    dialog.show();
    dialog.activateWindow();
    // focusWidget() is null while no window of the application is active, so the focus can be
    // checked only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), ui->PortCombo);
    // Three Tabs lead from the port list to the speed, the button and back to the list. The closed
    // circle shows that the refresh button is not a stop on the way. The casts give the braced
    // list a single element type.
    for (QWidget* next :
         {static_cast<QWidget*>(ui->SpeedCombo), static_cast<QWidget*>(ui->ConnectButton),
          static_cast<QWidget*>(ui->PortCombo)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
}

void tst_connectdialog::closingByFrame_cancels() {
    TConnectForm dialog;
    dialog.show();
    // QDialog turns a close into a rejection only while it is visible, hence the show before it.
    dialog.close();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    TConnectForm confirmed;
    confirmed.show();
    QTest::mouseClick(confirmed.form()->ConnectButton, Qt::LeftButton);
    QCOMPARE(confirmed.result(), int(QDialog::Accepted));
    QVERIFY(!confirmed.isVisible());
}

void tst_connectdialog::preselection_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("expected");  // empty: the first listed port

    const QStringList three{"COM1", "COM3", "COM4"};
    // COM4 stands last of the three announced ports, so simply taking the first of them would not
    // pass this row.
    QTest::newRow("preset present") << three << "COM4"
                                    << "COM4";
    QTest::newRow("preset absent") << QStringList{"COM1", "COM3"} << "COM4" << QString();
    // The preset has to match an entry exactly. Neither the case nor the blank of the next row is
    // evened out, and both fall back to the first port.
    QTest::newRow("case differs") << three << "com4" << QString();
    QTest::newRow("blanks around") << three << " COM4" << QString();
    QTest::newRow("no preset") << three << QString() << QString();
}

void tst_connectdialog::preselection() {
    QFETCH(QStringList, ports);
    QFETCH(QString, preset);
    QFETCH(QString, expected);
    announcePorts(ports);
    // Resolved only after the ports are announced, since firstListedPort reads the list as it is
    // now.
    if (expected.isEmpty()) expected = firstListedPort();

    TConnectForm dialog;
    dialog.setCOM(preset);
    dialog.show();
    Ui::TConnectForm* ui = dialog.form();
    for (const QString& port : ports) QVERIFY(ui->PortCombo->findText(port) >= 0);
    QCOMPARE(ui->PortCombo->currentText(), expected);
    // findText returns the first match, so this also shows that the selected entry is the first
    // one of that name.
    QCOMPARE(ui->PortCombo->currentIndex(), ui->PortCombo->findText(expected));
}

void tst_connectdialog::refresh_selectsFirstPortAgain() {
    announcePorts({"COM1", "COM3", "COM4"});
    TConnectForm dialog;
    dialog.show();
    Ui::TConnectForm* ui = dialog.form();
    // Moves off the initial choice, so that the return to the first entry can be seen.
    ui->PortCombo->setCurrentText(QStringLiteral("COM3"));
    QCOMPARE(ui->PortCombo->currentText(), QStringLiteral("COM3"));

    // A port plugged in meanwhile appears after the refresh.
    announcePorts({"COM7"});
    QTest::mouseClick(ui->UpdateButton, Qt::LeftButton);
    QVERIFY(ui->PortCombo->findText(QStringLiteral("COM7")) >= 0);
    // COM3 is still listed, yet a click on refresh drops it and starts again from the top.
    QCOMPARE(ui->PortCombo->currentIndex(), 0);
    QCOMPARE(ui->PortCombo->currentText(), firstListedPort());
}

void tst_connectdialog::lastPort_proposedOverTheOnlyUsbAdapter_data() {
    QTest::addColumn<QStringList>("adapters");  // of COM1, COM3 and COM4, the USB adapters
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("proposed");  // empty: the first listed port

    // The rows fix an order of preference: the last port if it is listed, else the USB adapter if
    // there is exactly one, else the first port. COM9 is never announced, so with COM4 as the only
    // adapter COM4 is proposed; with COM3 and COM4 both adapters, neither is preferred.
    QTest::newRow("the last one first") << QStringList{"COM4"} << "COM1"
                                        << "COM1";
    QTest::newRow("the last one in the middle") << QStringList{"COM1"} << "COM3"
                                                << "COM3";
    QTest::newRow("the last one at the end") << QStringList{"COM3"} << "COM4"
                                             << "COM4";
    QTest::newRow("no last one: the adapter") << QStringList{"COM3"} << ""
                                              << "COM3";
    QTest::newRow("the last one gone: the adapter") << QStringList{"COM4"} << "COM9"
                                                    << "COM4";
    QTest::newRow("two adapters: the first port") << QStringList{"COM3", "COM4"} << ""
                                                  << "";
}

// The ports are the announced ones; only what the system knows of them is made up, as no test
// machine has a USB adapter.
void tst_connectdialog::lastPort_proposedOverTheOnlyUsbAdapter() {
    QFETCH(QStringList, adapters);
    QFETCH(QString, last);
    QFETCH(QString, proposed);
    announcePorts({"COM1", "COM3", "COM4"});
    if (proposed.isEmpty()) proposed = firstListedPort();

    TConnectForm dialog;
    // Starts from the real descriptions and changes only the ports named as adapters. The lambda
    // holds adapters by reference, which is sound because dialog is declared later and so
    // destroyed first.
    dialog.setPortDescriber([&adapters](const std::vector<std::string>& names) {
        QList<PortDetails> ports = DescribePorts(names);
        for (PortDetails& port : ports) {
            if (!adapters.contains(port.name)) continue;
            port.simulator = false;
            port.description = QStringLiteral("FT232R USB UART");
            // The tooltip check below expects these ids as four hexadecimal digits each, with the
            // leading zero kept: 0403:6001.
            port.vendorId = 0x0403;
            port.productId = 0x6001;
        }
        return ports;
    });
    dialog.setCOM(last);
    dialog.show();
    Ui::TConnectForm* ui = dialog.form();
    QCOMPARE(ui->PortCombo->currentText(), proposed);
    // Only an adapter has USB ids to show. The first row proposes COM1 while the adapter is COM4,
    // so its tooltip is not looked at; the fourth proposes the adapter COM3 and is checked.
    if (adapters.contains(proposed))
        QVERIFY2(ui->PortInfoLabel->toolTip().contains(QStringLiteral("USB 0403:6001")),
                 qPrintable(ui->PortInfoLabel->toolTip()));
}

void tst_connectdialog::execConnectDialog_data() {
    QTest::addColumn<int>("speedCB");      // the main window's SpeedCB index beforehand
    QTest::addColumn<int>("pick");         // the speed picked in the dialog; -1: none
    QTest::addColumn<int>("answer");       // how the dialog closes
    QTest::addColumn<QString>("offered");  // the speed the dialog opened with
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("speed");  // rec.speed and FSpeed afterwards
    QTest::addColumn<int>("speedCBAfter");

    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("offered speed confirmed") << 2 << -1 << ok << "9600" << true << 9600 << 2;
    QTest::newRow("other speed confirmed") << 2 << 3 << ok << "9600" << true << 19200 << 3;
    QTest::newRow("other speed cancelled") << 2 << 3 << cancel << "9600" << false << 0 << 2;
    // With SpeedCB at -1 the dialog opens without a speed. Confirming it then still makes
    // ExecConnectDialog return false, and the window's speed stays 0.
    QTest::newRow("no speed confirmed") << -1 << -1 << ok << "" << false << 0 << -1;
}

void tst_connectdialog::execConnectDialog() {
    QFETCH(int, speedCB);
    QFETCH(int, pick);
    QFETCH(int, answer);
    QFETCH(QString, offered);
    QFETCH(bool, taken);
    QFETCH(int, speed);
    QFETCH(int, speedCBAfter);
    announcePorts({"COM1", "COM3"});

    ScriptedPrompts prompts;
    QString seen;
    prompts.onDialog("TConnectForm", [&](QDialog* dialog) {
        dialog->show();
        auto* form = static_cast<TConnectForm*>(dialog);
        // Read before anything is picked, so it holds what the window offered and not what the
        // script chose.
        seen = form->form()->SpeedCombo->currentText();
        form->form()->PortCombo->setCurrentText(QStringLiteral("COM3"));
        if (pick >= 0) form->form()->SpeedCombo->setCurrentIndex(pick);
        return answer;
    });
    TMainForm window;
    MainFormProbe(window).form()->SpeedCB->setCurrentIndex(speedCB);
    // Values no dialog would give: if they are still there afterwards, rec was not written to.
    TConnect rec{QStringLiteral("untouched"), -7};

    QCOMPARE(window.ExecConnectDialog(rec), taken);
    QCOMPARE(prompts.dialogsRun, QStringList{"TConnectForm"});
    QCOMPARE(seen, offered);
    QCOMPARE(MainFormProbe(window).form()->SpeedCB->currentIndex(), speedCBAfter);
    QCOMPARE(window.Speed(), speed);
    if (taken) {
        QCOMPARE(rec.port, QStringLiteral("COM3"));
        QCOMPARE(rec.speed, speed);
    } else {
        QCOMPARE(rec.port, QStringLiteral("untouched"));
        QCOMPARE(rec.speed, -7);
    }
    // A confirmed port is kept even when the speed could not be taken; a cancel keeps none.
    QCOMPARE(window.Port(), answer == QDialog::Accepted ? QStringLiteral("COM3") : QString());
    QVERIFY(prompts.messages.isEmpty());
    // Running the dialog only collects the port and speed; no worker is created by it.
    QVERIFY(window.Thread() == nullptr);
}

void tst_connectdialog::confirmedPort_isProposedByNextDialog() {
    announcePorts({"COM1", "COM3", "COM4"});
    ScriptedPrompts prompts;
    QStringList offered;
    prompts.onDialog("TConnectForm", [&](QDialog* dialog) {
        dialog->show();
        auto* form = static_cast<TConnectForm*>(dialog);
        offered << form->form()->PortCombo->currentText();
        form->form()->PortCombo->setCurrentText(QStringLiteral("COM4"));
        return int(QDialog::Accepted);
    });
    TMainForm window;
    TConnect rec;
    // The first run is offered the first listed port and answers COM4; the second, on the same
    // window, has to open with COM4. Hence the two entries expected in offered.
    QVERIFY(window.ExecConnectDialog(rec));
    QVERIFY(window.ExecConnectDialog(rec));
    QCOMPARE(offered, (QStringList{firstListedPort(), "COM4"}));
}

QTEST_MAIN(tst_connectdialog)
#include "tst_connectdialog.moc"

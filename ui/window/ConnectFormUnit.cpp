/*
 * Runs the dialog that picks a port and a line speed. Each time the program shows it, FormShow()
 * lists the ports, chooses one and starts the timer by which FollowPorts() keeps the list current.
 * The combo box and m_ports are filled together in ShowPorts() and share their indexes. A speed
 * detection runs on request: notifications from m_detector go through DetectionStep() into the
 * m_detection state machine, and EndDetection() closes the run, finished or cut short by the
 * destructor. Meanwhile the port controls are locked and the list is left alone.
 */
#include "ui/window/ConnectFormUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QShowEvent>
#include <QSignalBlocker>
#include <string>
#include <vector>

#include "device/COMUtils.h"
#include "device/LineSpeeds.h"
#include "ui/window/common/Prompts.h"
#include "ui/window/common/Theme.h"
#include "ui/window/common/WindowFrame.h"
#include "ui_ConnectFormUnit.h"

namespace {

// New or pulled ports show within a second.
constexpr int kFollowMs = 500;

// Drawn at the screen's pixel ratio, so the pictures stay sharp on dense screens, and for the
// palette of the time.
QIcon ButtonIcon(const QString& resource) {
    return ThemedSvgIcon(resource);
}

}  // namespace

TConnectForm::TConnectForm(QWidget* parent) : QDialog(parent), ui(new Ui::TConnectForm) {
    ui->setupUi(this);
    ui->UpdateButton->setIcon(ButtonIcon(QStringLiteral(":/connect/refresh.svg")));
    ui->DetectButton->setIcon(ButtonIcon(QStringLiteral(":/connect/detect.svg")));
    connect(ui->UpdateButton, &QToolButton::clicked, this, &TConnectForm::UpdateButtonClick);
    connect(ui->DetectButton, &QToolButton::clicked, this, &TConnectForm::DetectButtonClick);
    connect(ui->SpeedCombo, &QComboBox::currentIndexChanged, this, &TConnectForm::SpeedComboChange);
    connect(ui->ConnectButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->PortCombo, &QComboBox::currentIndexChanged, this, &TConnectForm::ShowPortInfo);
    // A late one of a detection already ended has nothing to say: the owner drops it.
    connect(&m_detector, &WorkerOwner::notified, this, &TConnectForm::DetectionStep);
    m_follow.setInterval(kFollowMs);
    connect(&m_follow, &QTimer::timeout, this, &TConnectForm::FollowPorts);
    // Small and grey: what is known of the selected port, beneath the designed list.
    QFont small = ui->PortInfoLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    ui->PortInfoLabel->setFont(small);
    ui->PortInfoLabel->setForegroundRole(QPalette::PlaceholderText);
    CentreFrameOn(this, parent);
    FormCreate();
}

// A detection still running has set the application's wait cursor, which would outlive the dialog;
// ending it here takes the cursor back.
TConnectForm::~TConnectForm() {
    EndDetection();
}

void TConnectForm::FormCreate() {
    ui->SpeedCombo->setCurrentIndex(0);
    FCOM.clear();
}

void TConnectForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window restored by the window system is not shown anew.
    if (!event->spontaneous()) FormShow();
}

void TConnectForm::FormShow() {
    FillPortList();
    // FillPortList() has selected the first port; this replaces it when FCOM is listed. With FCOM
    // empty or gone the selection stays, and the proposal below may still change it.
    SelectPort(FCOM);
    // No port of the last connection: the only USB adapter, when there is one.
    if (const int proposed = ProposedPort(m_ports, FCOM);
        proposed >= 0 && ui->PortCombo->currentText() != FCOM)
        ui->PortCombo->setCurrentIndex(proposed);
    ShowPortInfo();
    m_follow.start();
    if (m_firmwareSpeedOnly) FIndSpeed = LineSpeedIndex(kFirmwareSpeed);
    ui->SpeedCombo->setCurrentIndex(FIndSpeed);
    ui->PortCombo->setFocus();
}

void TConnectForm::setFirmwareSpeedOnly() {
    m_firmwareSpeedOnly = true;
    FIndSpeed = LineSpeedIndex(kFirmwareSpeed);
    setWindowTitle(tr("Восстановление прошивки"));
    ui->SpeedCombo->setEnabled(false);
    ui->DetectButton->setEnabled(false);
}

// Unlike the timer's FollowPorts(), a refresh by hand goes back to the first port.
void TConnectForm::UpdateButtonClick() {
    FillPortList();
}

void TConnectForm::SpeedComboChange() {
    FIndSpeed = ui->SpeedCombo->currentIndex();
}

void TConnectForm::FillPortList() {
    std::vector<std::string> names;
    ListPorts(names);
    ShowPorts(m_describe(names));
    ui->PortCombo->setCurrentIndex(ui->PortCombo->count() > 0 ? 0 : -1);
    // Qt selects the first item added while ShowPorts() has the signals blocked, so setting index
    // 0 again emits nothing; the details must be refreshed explicitly.
    ShowPortInfo();
}

void TConnectForm::ShowPorts(const QList<PortDetails>& ports) {
    // Clearing and refilling would otherwise run ShowPortInfo() for passing selections; the
    // callers set the index and refresh the details afterwards.
    const QSignalBlocker quiet(ui->PortCombo);
    m_ports = ports;
    ui->PortCombo->clear();
    for (const PortDetails& port : ports) {
        ui->PortCombo->addItem(port.name);
        ui->PortCombo->setItemData(ui->PortCombo->count() - 1, port.Summary(), Qt::ToolTipRole);
    }
}

void TConnectForm::FollowPorts() {
    if (Detecting()) return;  // the detection holds the port; the list waits
    std::vector<std::string> names;
    ListPorts(names);
    QStringList now;
    for (const std::string& name : names) now << QString::fromStdString(name);
    QStringList shown;
    for (const PortDetails& port : std::as_const(m_ports)) shown << port.name;
    // Only the names are compared, in order, so the ports are described anew just when the list
    // has changed, not at every tick.
    if (now == shown) return;
    const QString selected = ui->PortCombo->currentText();
    ShowPorts(m_describe(names));
    // The selection follows the name, not the position: with COM4 selected and the list going from
    // COM3, COM4 to COM4 alone, index 1 becomes 0. A port that has gone gives way to the first, or
    // to -1 when none is left.
    const qsizetype kept = now.indexOf(selected);
    ui->PortCombo->setCurrentIndex(kept >= 0 ? int(kept) : (now.isEmpty() ? -1 : 0));
    ShowPortInfo();
}

void TConnectForm::ShowPortInfo() {
    const int index = ui->PortCombo->currentIndex();
    const QString info =
        index >= 0 && index < m_ports.size() ? m_ports[index].Summary() : QString();
    const QFontMetrics metrics(ui->PortInfoLabel->font());
    ui->PortInfoLabel->setText(
        metrics.elidedText(info, Qt::ElideRight, ui->PortInfoLabel->width()));
    ui->PortInfoLabel->setToolTip(info);
}

void TConnectForm::SelectPort(const QString& name) {
    if (name.isEmpty()) return;
    for (int i = 0; i < ui->PortCombo->count(); ++i) {
        if (ui->PortCombo->itemText(i) == name) {
            ui->PortCombo->setCurrentIndex(i);
            return;
        }
    }
}

void TConnectForm::DetectButtonClick() {
    if (Detecting() || m_firmwareSpeedOnly) return;
    ui->DetectLabel->clear();
    SetDetecting(true);
    m_detection.emplace();
    // The detection's lines are logged from the opening of its port.
    m_detector.setLog(m_log);
    m_detector.setTiming(m_timing);
    m_detector.start(ui->PortCombo->currentText(), kFirmwareSpeed);
}

// Feeds each notification to the state machine: a non-zero command sends the worker another
// detectSpeed, a state other than Done waits for the next notification, and Done ends the run and
// shows its result.
void TConnectForm::DetectionStep(const DeviceNotice& notice) {
    if (!Detecting() || !m_detection) return;
    const SpeedDetection::Step step =
        m_detection->onNotification(notice.code, SpeedDetection::FactsOf(notice));
    if (step.command != 0) {
        m_detector.give(WorkerCommand::detectSpeed(0));
        return;
    }
    if (step.state != SpeedDetection::State::Done) return;
    // Ending comes first: a disabled speed list could not take the focus, and the wait cursor
    // would still be up over the message. The step is a local copy, so resetting m_detection
    // leaves it intact.
    EndDetection();
    ui->SpeedCombo->setFocus();
    if (step.speed > 0) ui->SpeedCombo->setCurrentIndex(LineSpeedIndex(step.speed));
    if (step.error) {
        // Placed as every box of the program is: from the main window.
        QWidget* owner = parentWidget() != nullptr ? parentWidget() : this;
        Prompts::current().message(owner, MessageKind::Error, step.message);
    } else {
        ui->DetectLabel->setText(step.message);
    }
}

void TConnectForm::EndDetection() {
    if (!Detecting()) return;
    m_detector.release();
    m_detection.reset();
    SetDetecting(false);
}

void TConnectForm::SetDetecting(bool detecting) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->PortCombo, ui->UpdateButton, ui->ConnectButton})
        control->setEnabled(!detecting);
    // Ending a detection must not unlock what setFirmwareSpeedOnly() has locked.
    for (QWidget* control : std::initializer_list<QWidget*>{ui->SpeedCombo, ui->DetectButton})
        control->setEnabled(!detecting && !m_firmwareSpeedOnly);
    // Override cursors stack, so each true needs exactly one false; the Detecting() checks in
    // DetectButtonClick() and EndDetection() keep the calls paired.
    if (detecting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

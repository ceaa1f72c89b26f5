#include "ui/window/ConnectFormUnit.h"

#include <QApplication>
#include <QIcon>
#include <QShowEvent>
#include <string>
#include <vector>

#include "device/COMUtils.h"
#include "device/LineSpeeds.h"
#include "ui/window/Pictures.h"
#include "ui/window/Prompts.h"
#include "ui/window/WindowFrame.h"
#include "ui_ConnectFormUnit.h"

namespace {

// Drawn at the screen's pixel ratio too, so the pictures stay sharp on dense screens.
QIcon ButtonIcon(const QString& resource) {
    return SvgIcon(resource, {16, 32});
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
    CentreFrameOn(this, parent);
    FormCreate();
}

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
    SelectPort(FCOM);
    ui->SpeedCombo->setCurrentIndex(FIndSpeed);
    ui->PortCombo->setFocus();
}

void TConnectForm::UpdateButtonClick() {
    FillPortList();
}

void TConnectForm::SpeedComboChange() {
    FIndSpeed = ui->SpeedCombo->currentIndex();
}

void TConnectForm::FillPortList() {
    std::vector<std::string> names;
    ListPorts(names);
    ui->PortCombo->clear();
    for (const std::string& name : names) ui->PortCombo->addItem(QString::fromStdString(name));
    ui->PortCombo->setCurrentIndex(ui->PortCombo->count() > 0 ? 0 : -1);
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
    if (m_detector) return;
    ui->DetectLabel->clear();
    SetDetecting(true);
    m_detection.emplace();
    m_detector = std::make_unique<TCOMThread>(m_registration.handle(), ui->PortCombo->currentText(),
                                              kFirmwareSpeed, true, m_timing);
}

bool TConnectForm::event(QEvent* e) {
    if (e->type() == DeviceEvent::eventType()) {
        const auto* notification = static_cast<DeviceEvent*>(e);
        // A late one of a detection already ended has nothing to say.
        if (m_detector && notification->source() == m_detector->Serial())
            DetectionStep(notification->code());
        return true;
    }
    return QDialog::event(e);
}

void TConnectForm::DetectionStep(int code) {
    const SpeedDetection::Step step =
        m_detection->onNotification(code, SpeedDetection::FactsOf(*m_detector));
    if (step.command != 0) {
        if (code == ntPortOpened && m_log) m_detector->SetLog(m_log);
        m_detector->setSkipSpeed(0);
        m_detector->setCommand(step.command);
        return;
    }
    if (step.state != SpeedDetection::State::Done) return;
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
    if (!m_detector) return;
    m_detector->setCommand(cmdDisconnect);
    m_detector->WaitFor();
    m_detector.reset();
    m_detection.reset();
    SetDetecting(false);
}

void TConnectForm::SetDetecting(bool detecting) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->PortCombo, ui->UpdateButton, ui->SpeedCombo, ui->DetectButton, ui->ConnectButton})
        control->setEnabled(!detecting);
    if (detecting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

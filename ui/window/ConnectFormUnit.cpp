#include "ui/window/ConnectFormUnit.h"

#include <QIcon>
#include <QShowEvent>
#include <string>
#include <vector>

#include "device/COMUtils.h"
#include "ui/window/Pictures.h"
#include "ui/window/WindowFrame.h"
#include "ui_ConnectFormUnit.h"

namespace {

// Drawn at the screen's pixel ratio too, so the arrows stay sharp on dense screens.
QIcon RefreshIcon() {
    return SvgIcon(QStringLiteral(":/connect/refresh.svg"), {16, 32});
}

}  // namespace

TConnectForm::TConnectForm(QWidget* parent) : QDialog(parent), ui(new Ui::TConnectForm) {
    ui->setupUi(this);
    ui->UpdateButton->setIcon(RefreshIcon());
    connect(ui->UpdateButton, &QToolButton::clicked, this, &TConnectForm::UpdateButtonClick);
    connect(ui->SpeedCombo, &QComboBox::currentIndexChanged, this, &TConnectForm::SpeedComboChange);
    connect(ui->ConnectButton, &QPushButton::clicked, this, &QDialog::accept);
    CentreFrameOn(this, parent);
    FormCreate();
}

TConnectForm::~TConnectForm() = default;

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

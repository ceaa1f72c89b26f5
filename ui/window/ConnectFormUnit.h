// The connection dialog: the user picks the serial port and the line speed.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/COMThreadUnit.h"
#include "device/PortDetails.h"
#include "device/SpeedDetection.h"
#include "device/WorkerOwner.h"
#include "ui/window/common/MainView.h"

namespace Ui {
class TConnectForm;
}

class TConnectForm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(int IndSpeed READ IndSpeed WRITE setIndSpeed)
    Q_PROPERTY(QString COM READ COM WRITE setCOM)

public:
    // Runs FormCreate. The caller presets IndSpeed and COM before showing the dialog.
    explicit TConnectForm(QWidget* parent = nullptr);
    ~TConnectForm() override;

    Ui::TConnectForm* form() const { return ui.get(); }  // the designed controls

    // Index in the speed list, 0 to 3, or -1 for none; follows the list while shown.
    int IndSpeed() const { return FIndSpeed; }
    void setIndSpeed(int value) { FIndSpeed = value; }
    // The port to preselect; empty: no preference.
    QString COM() const { return FCOM; }
    void setCOM(const QString& value) { FCOM = value; }

    // The speed is the firmware's and cannot be changed (nor detected): for a recovery,
    // which runs at the speed of uploads only. Set before the dialog is shown.
    void setFirmwareSpeedOnly();
    bool FirmwareSpeedOnly() const { return m_firmwareSpeedOnly; }

    // The waits of the detection's worker; the protocol's unless a test shortens them.
    void setTiming(const ExchangeTiming& timing) { m_timing = timing; }
    // Where the detection's lines are logged; unset: nowhere.
    void setLog(TLogNotify log) { m_log = std::move(log); }
    // What is known of each listed port; the system's unless a test stands in for a USB
    // adapter, which no test machine has. Set before the dialog is shown.
    using PortDescriber = std::function<QList<PortDetails>(const std::vector<std::string>&)>;
    void setPortDescriber(PortDescriber describe) { m_describe = std::move(describe); }

    void UpdateButtonClick();
    void SpeedComboChange();
    // Looks for the speed the module on the selected port answers at, through a worker of the
    // dialog's own, and selects it; the dialog waits meanwhile.
    void DetectButtonClick();
    bool Detecting() const { return m_detector.worker() != nullptr; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FillPortList();
    void SelectPort(const QString& name);
    // The list as the system has it now, with what it knows of each port.
    void ShowPorts(const QList<PortDetails>& ports);
    // While the dialog is open the list follows the ports plugged in and pulled out.
    void FollowPorts();
    void ShowPortInfo();

    void DetectionStep(const DeviceNotice& notice);
    // Sends the detection's worker "+rb" and releases it; the dialog takes input again.
    void EndDetection();
    void SetDetecting(bool detecting);

    std::unique_ptr<Ui::TConnectForm> ui;
    QList<PortDetails> m_ports;  // as listed in PortCombo
    QTimer m_follow;
    int FIndSpeed = 0;
    QString FCOM;
    bool m_firmwareSpeedOnly = false;
    ExchangeTiming m_timing;
    TLogNotify m_log;
    PortDescriber m_describe = DescribePorts;
    std::optional<SpeedDetection> m_detection;
    WorkerOwner m_detector;  // the detection's worker, while one runs
};

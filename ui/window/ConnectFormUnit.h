// The connection dialog: the user picks the serial port and the line speed.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace Ui {
class TConnectForm;
}

// The dialog's result.
struct TConnect {
    QString port;   // the port name as listed
    int speed = 0;  // baud
};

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

    void UpdateButtonClick();
    void SpeedComboChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FillPortList();
    void SelectPort(const QString& name);

    std::unique_ptr<Ui::TConnectForm> ui;
    int FIndSpeed = 0;
    QString FCOM;
};

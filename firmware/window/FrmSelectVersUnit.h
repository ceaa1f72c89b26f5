// The language dialog of the firmware upload: Russian-language or English-language image.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFrmSelectVers;
}

class TFrmSelectVers : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool fwRus READ fwRus WRITE setFwRus)

public:
    // Runs FormCreate: every dialog opens on the Russian image. The parent only places the
    // dialog over its window; the caller destroys the dialog.
    explicit TFrmSelectVers(QWidget* parent = nullptr);
    ~TFrmSelectVers() override;

    Ui::TFrmSelectVers* form() const { return ui.get(); }  // the designed controls

    // True: the Russian-language image.
    bool fwRus() const { return FfwRus; }
    void setFwRus(bool value) { FfwRus = value; }

    void RB_RusClick();
    void RB_EngClick();

private:
    void FormCreate();

    std::unique_ptr<Ui::TFrmSelectVers> ui;
    bool FfwRus = true;
};

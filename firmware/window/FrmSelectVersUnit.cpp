#include "firmware/window/FrmSelectVersUnit.h"

#include <QFont>
#include <QRadioButton>

#include "ui/window/common/AppFont.h"
#include "ui/window/common/WindowFrame.h"
#include "ui_FrmSelectVersUnit.h"

namespace {

constexpr int kClientWidth = 292;
constexpr int kClientHeight = 178;

}  // namespace

TFrmSelectVers::TFrmSelectVers(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFrmSelectVers>()) {
    ui->setupUi(this);
    // A sizeable frame with a close box, no minimise, maximise or help box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    UseTitleBarWithCloseOnly(this);
    setFont(TahomaOfHeight(font(), 11));
    for (QWidget* control :
         {static_cast<QWidget*>(ui->RB_Rus), static_cast<QWidget*>(ui->RB_Eng),
          static_cast<QWidget*>(ui->Btn_OK), static_cast<QWidget*>(ui->BtnCancel)})
        control->setFont(TahomaOfHeight(font(), 13));
    resize(kClientWidth, kClientHeight);

    // Toggled, not clicked: the choice follows the buttons however they were switched.
    connect(ui->RB_Rus, &QRadioButton::toggled, this, &TFrmSelectVers::RB_RusClick);
    connect(ui->RB_Eng, &QRadioButton::toggled, this, &TFrmSelectVers::RB_EngClick);
    connect(ui->Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    CentreFrameOn(this, parent);
    FormCreate();
}

TFrmSelectVers::~TFrmSelectVers() = default;

void TFrmSelectVers::FormCreate() {
    ui->RB_Rus->setChecked(true);
    // Set directly as well, because setChecked emits no toggled signal when the button is already
    // checked.
    FfwRus = true;
}

void TFrmSelectVers::RB_RusClick() {
    FfwRus = ui->RB_Rus->isChecked();
}

void TFrmSelectVers::RB_EngClick() {
    // Reads RB_Rus, not its own button, so both handlers store the same answer whichever runs
    // last.
    FfwRus = ui->RB_Rus->isChecked();
}

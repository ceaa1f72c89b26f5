// The About box: the maker's logo, web address and contacts.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

namespace Ui {
class TFrmAbout;
}

// The maker's details, kept in one resource file a vendor can replace. A key with "_en" after
// its name ("company_en") gives the English one, used while the program speaks English.
struct VendorInfo {
    QString url;
    QString company;
    QString city;
    QStringList phones;
};
VendorInfo LoadVendorInfo();

class TFrmAbout : public QDialog {
    Q_OBJECT

public:
    // Made without an owner, yet centred over centreOn's window like the other dialogs.
    explicit TFrmAbout(const QWidget* centreOn = nullptr);
    ~TFrmAbout() override;

    Ui::TFrmAbout* form() const { return ui.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Label1MouseEnter();
    void Label1MouseLeave();
    void Label1Click();

    std::unique_ptr<Ui::TFrmAbout> ui;
    QString m_url;
};

// The language of the main window's texts: the choice "Язык / Language" of the menu "Помощь",
// the window's texts anew when the language changes, and the language current.ini remembers.
#include <QAction>
#include <QActionGroup>
#include <QLabel>

#include "settings/SettingsFile.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/QtTranslation.h"
#include "ui_MainFormUnit.h"

void TMainForm::InitLanguage() {
    // The choice reads alike in either language, so that a user who cannot read the current
    // one still finds it.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const struct {
        QAction* action;
        Language language;
    } choices[] = {
        {ui->mnuLangRus, Language::Russian},
        {ui->mnuLangEng, Language::English},
    };
    for (const auto& choice : choices) {
        group->addAction(choice.action);
        choice.action->setChecked(CurrentLanguage() == choice.language);
        connect(choice.action, &QAction::triggered, this,
                [this, language = choice.language] { SelectLanguage(language); });
    }
}

void TMainForm::SelectLanguage(Language language) {
    m_language = language;
    ApplyLanguage(language);
    RetranslateUi();
    // Remembered at once, not only at the close: "Выход" leaves without writing current.ini.
    // A file that cannot take it now is reported by the close's save.
    RememberLanguageName(CurrentIniPath(), LanguageName(language));
}

void TMainForm::TakeStartLanguage(Language language) {
    if (!m_language) m_language = language;
}

void TMainForm::RetranslateUi() {
    ui->retranslateUi(this);
    setWindowTitle(windowTitle() + GetVersionSuffix());
    ui->mnuLangRus->setChecked(CurrentLanguage() == Language::Russian);
    ui->mnuLangEng->setChecked(CurrentLanguage() == Language::English);
    SetConnectButtonTip();
    RetranslateLog();
    // The marks' tooltips and the count of entries that differ.
    UpdateChangeMarks();
}

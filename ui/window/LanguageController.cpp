#include "ui/window/LanguageController.h"

#include <QAction>
#include <QActionGroup>

#include "ui/window/common/QtTranslation.h"

LanguageController::LanguageController(QAction* russian, QAction* english, QObject* parent)
    : QObject(parent), m_russian(russian), m_english(english) {
    // The choice reads alike in either language, so that a user who cannot read the current
    // one still finds it.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const struct {
        QAction* action;
        Language language;
    } choices[] = {
        {m_russian, Language::Russian},
        {m_english, Language::English},
    };
    for (const auto& choice : choices) {
        group->addAction(choice.action);
        choice.action->setChecked(CurrentLanguage() == choice.language);
        connect(choice.action, &QAction::triggered, this,
                [this, language = choice.language] { selectLanguage(language); });
    }
}

void LanguageController::selectLanguage(Language language) {
    m_language = language;
    ApplyLanguage(language);
    emit languageChosen(language);
}

void LanguageController::takeStartLanguage(Language language) {
    if (!m_language) m_language = language;
}

void LanguageController::retranslate() {
    m_russian->setChecked(CurrentLanguage() == Language::Russian);
    m_english->setChecked(CurrentLanguage() == Language::English);
}

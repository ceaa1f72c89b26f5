// The language of the main window's texts: the choice "Язык / Language" of the menu "Помощь",
// and the choice current.ini keeps.
#pragma once

#include <QObject>
#include <optional>

#include "ui/Language.h"

class QAction;

class LanguageController : public QObject {
    Q_OBJECT

public:
    // The menu's two items.
    LanguageController(QAction* russian, QAction* english, QObject* parent = nullptr);

    // The choice current.ini keeps; none while no language was ever chosen, and then the
    // file gets no language section.
    std::optional<Language> chosenLanguage() const { return m_language; }
    // The menu's choice: applied at once, then languageChosen.
    void selectLanguage(Language language);
    // What current.ini named at the start.
    void takeRemembered(std::optional<Language> language) { m_language = language; }
    // The language the command line gave this run (the start has installed it): remembered
    // only when no choice is yet, so that a choice made in the menu holds.
    void takeStartLanguage(Language language);
    // The menu's marks, after the texts were set anew.
    void retranslate();

signals:
    // The program's texts are now in language: the window sets its own anew and remembers it.
    void languageChosen(Language language);

private:
    QAction* m_russian;
    QAction* m_english;
    std::optional<Language> m_language;
};

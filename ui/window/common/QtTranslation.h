// Qt's own texts (the standard buttons of message boxes, the file dialogs) in the program's
// language: Russian from Qt's Russian catalogue, English as Qt has them.
#pragma once

#include "ui/Language.h"

// Loads Qt's Russian catalogue (qtbase_ru) from Qt's translations folder and installs it for
// the application; once is enough, later calls find it installed. False when the catalogue
// is missing: Qt's English texts stay. Call after the QApplication exists.
bool InstallQtTranslation();
// Removes the catalogue again: Qt's own English texts.
void RemoveQtTranslation();

// The program's texts (InstallLanguage) and Qt's own in the language. False when the
// program's English translation cannot be loaded; everything then stays Russian.
bool ApplyLanguage(Language language);

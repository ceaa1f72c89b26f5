// Qt's own texts (the standard buttons of message boxes, the file dialogs) in Russian, like
// the rest of the program.
#pragma once

// Loads Qt's Russian catalogue (qtbase_ru) from Qt's translations folder and installs it for
// the application; once is enough, later calls find it installed. False when the catalogue
// is missing: Qt's English texts stay. Call after the QApplication exists.
bool InstallQtTranslation();

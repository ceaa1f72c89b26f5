/*
 * Sets font and translation before building the window, then runs the event loop.
 */
#include <QApplication>

#include "ui/AppFont.h"
#include "ui/MainFormUnit.h"
#include "ui/QtTranslation.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallAppFont();
    InstallQtTranslation();
    TMainForm window;
    window.show();
    return app.exec();
}

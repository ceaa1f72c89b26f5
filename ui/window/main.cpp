#include <QApplication>

#include "ui/window/AppFont.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/QtTranslation.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallAppFont();
    InstallQtTranslation();
    TMainForm window;
    window.show();
    return app.exec();
}

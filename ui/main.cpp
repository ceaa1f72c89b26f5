#include <QApplication>

#include "ui/AppFont.h"
#include "ui/MainFormUnit.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    InstallAppFont();
    TMainForm window;
    window.show();
    return app.exec();
}

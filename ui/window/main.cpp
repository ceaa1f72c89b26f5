#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "ui/window/AppFont.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Pictures.h"
#include "ui/window/QtTranslation.h"

namespace {

const char kHelp[] =
    "Использование: ulvarn [параметры]\n"
    "Программа настройки модуля Ulvarn: подключение через последовательный порт,\n"
    "чтение и запись настроек, файлы настроек, журнал обмена, прошивка модуля.\n"
    "\n"
    "  -h, --help   показать эту справку и выйти\n"
    "  --version    показать версию программы и выйти\n"
    "\n"
    "Параметры Qt (например, -platform или -style) передаются библиотеке Qt.\n"
    "Последние настройки хранятся в current.ini рядом с программой, а если в эту\n"
    "папку нельзя писать, то в папке настроек пользователя (~/.config/ulvarn/).\n";

// Answered before the application exists, so that neither needs a display.
bool AnswerInfoOption(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("ulvarn " ULVARN_VERSION "\n", stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerInfoOption(argc, argv)) return 0;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral(ULVARN_DESKTOP_ID));
    QApplication::setWindowIcon(
        SvgIcon(QStringLiteral(":/app/ulvarn.svg"), {16, 24, 32, 48, 64, 128, 256}));
    InstallAppFont();
    InstallQtTranslation();
    TMainForm window;
    window.show();
    return app.exec();
}

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <optional>

#include "settings/CurrentIniPlace.h"
#include "settings/UserFolders.h"
#include "ui/Language.h"
#include "ui/StartFile.h"
#include "ui/TerminationSignals.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/FocusStyle.h"
#include "ui/window/common/Pictures.h"
#include "ui/window/common/Prompts.h"
#include "ui/window/common/QtTranslation.h"

namespace {

const char kHelp[] = QT_TRANSLATE_NOOP(
    "ulvarn",
    "Использование: ulvarn [параметры] [ФАЙЛ.ini]\n"
    "Программа настройки модуля Ulvarn: подключение через последовательный порт,\n"
    "чтение и запись настроек, файлы настроек, журнал обмена, прошивка модуля.\n"
    "ФАЙЛ.ini, когда он назван, загружается в окно, как по команде «Загрузить».\n"
    "\n"
    "  -h, --help   показать эту справку и выйти\n"
    "  --version    показать версию программы и выйти\n"
    "  --lang ru|en язык программы: ru (русский, по умолчанию) или en (английский);\n"
    "               без параметра — язык, выбранный в меню «Помощь → Язык / Language»\n"
    "\n"
    "Параметры Qt (например, -platform или -style) передаются библиотеке Qt.\n"
    "Последние настройки хранятся в current.ini рядом с программой, а если в эту\n"
    "папку нельзя писать, то в папке настроек пользователя (~/.config/ulvarn/).\n");

enum class Answer { None, Version, Help, BadLanguage };

struct StartOptions {
    Answer answer = Answer::None;
    std::optional<Language> language;  // --lang; none: the one remembered in current.ini
    // Not owned: points into argv, or at a literal.
    const char* badLanguage = "";
};

// Read before the application exists, so that --version and --help need no display.
StartOptions ReadStartOptions(int argc, char* argv[]) {
    StartOptions options;
    bool badLanguage = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* name = nullptr;
        if (std::strcmp(arg, "--lang") == 0) {
            // The next word is consumed as the value whatever it is: in "--lang --version" the
            // version is not asked for.
            name = i + 1 < argc ? argv[++i] : "";
        } else if (std::strncmp(arg, "--lang=", 7) == 0) {
            name = arg + 7;
        } else if (options.answer == Answer::None && std::strcmp(arg, "--version") == 0) {
            options.answer = Answer::Version;
        } else if (options.answer == Answer::None &&
                   (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            options.answer = Answer::Help;
        }
        if (name == nullptr) continue;
        // The last --lang sets the language, but one bad name is enough to fail: "--lang=xx
        // --lang=en" still ends as BadLanguage.
        options.language = LanguageOfName(QString::fromLocal8Bit(name));
        if (!options.language) {
            options.badLanguage = name;
            badLanguage = true;
        }
    }
    // A bad language overrides help but not the version, which prints no translated text.
    if (badLanguage && options.answer != Answer::Version) options.answer = Answer::BadLanguage;
    return options;
}

// Answers without a window, in the language asked for: the version, the help or what is
// wrong with the command line. The exit status.
int AnswerWithoutWindow(const StartOptions& options, int argc, char* argv[]) {
    if (options.answer == Answer::Version) {
        std::fputs("ulvarn " ULVARN_VERSION "\n", stdout);
        return 0;
    }
    QCoreApplication core(argc, argv);
    // The remembered language is not consulted here, so plain --help answers in Russian.
    InstallLanguage(options.language.value_or(Language::Russian));
    if (options.answer == Answer::Help) {
        std::fputs(QCoreApplication::translate("ulvarn", kHelp).toUtf8().constData(), stdout);
        return 0;
    }
    const QString error =
        QCoreApplication::translate("ulvarn", "Недопустимый язык: %1 (допустимы ru, en)")
            .arg(QString::fromLocal8Bit(options.badLanguage));
    std::fputs((error + u'\n').toLocal8Bit().constData(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    const StartOptions options = ReadStartOptions(argc, argv);
    if (options.answer != Answer::None) return AnswerWithoutWindow(options, argc, argv);
    // Qt's own files (the file dialogs' state) go to the folders the program's own go to, not
    // to the root folder when HOME is missing.
    AlignEnvironmentWithUserFolders();
    int status = 0;
    {
        // The windows' class (WM_CLASS) whatever the executable is called, as the desktop
        // entry's StartupWMClass names it.
        QCoreApplication::setApplicationName(QStringLiteral("ulvarn"));
        QApplication app(argc, argv);
        // From the start: one that comes before the window exists is handled once it does.
        const TerminationSignals& termination = TerminationSignals::instance();
        QGuiApplication::setDesktopFileName(QStringLiteral(ULVARN_DESKTOP_ID));
        QApplication::setWindowIcon(
            SvgIcon(QStringLiteral(":/app/ulvarn.svg"), {16, 24, 32, 48, 64, 128, 256}));
        InstallFocusStyle();
        InstallAppFont();
        // current.ini is read once, here: its language is the program's before the window is
        // made, and the window takes its settings and port from the same read. The command
        // line's choice holds for this run; the window remembers the menu's.
        const CurrentIniStart start = CurrentIniPlaces::current().readAtStart();
        ApplyLanguage(options.language.value_or(
            LanguageOfName(start.languageName()).value_or(Language::Russian)));
        // Qt has taken its own options (-platform, -style) away by now.
        const StartFile file = StartFileOf(QCoreApplication::arguments());
        if (!file.error.isEmpty()) {
            std::fputs((file.error + u'\n').toLocal8Bit().constData(), stderr);
            return 2;
        }
        // The window's start may wait for the user (a box about current.ini): a signal then
        // ends the waiting, and the window leaves as soon as it exists.
        const QMetaObject::Connection whileStarting = QObject::connect(
            &termination, &TerminationSignals::arrived, [] { Prompts::endWaiting(); });
        TMainForm window(start);
        QObject::disconnect(whileStarting);
        if (options.language) window.TakeStartLanguage(*options.language);
        QObject::connect(&termination, &TerminationSignals::arrived, &window,
                         &TMainForm::TerminationRequested);
        if (termination.count() > 0) {
            window.TerminationRequested(termination.count());
        } else {
            window.show();
            // Once the window is up, so that a refusal's box stands over it; the program goes
            // on either way.
            if (!file.path.isEmpty())
                QTimer::singleShot(0, &window,
                                   [&window, &file] { window.OpenSettingsFile(file.path); });
            status = app.exec();
        }
    }
    // Everything is kept and the module released: the shell or session manager that sent the
    // signal now sees the program ended by it.
    TerminationSignals::endAsSignalled();
    return status;
}

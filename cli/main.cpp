// ulvarn-cli: configures modules from the command line with the program's own core.
#include <QCoreApplication>
#include <QTimer>

#ifndef _WIN32
#include <csignal>
#endif

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "ui/TerminationSignals.h"

int main(int argc, char* argv[]) {
#ifndef _WIN32
    // A reader that goes away (| head) must not end an upload half-way.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    QCoreApplication app(argc, argv);
    // From the start: an interrupt must never cut a command short without its "+rb".
    TerminationSignals::instance();
    QCoreApplication::setApplicationName(QStringLiteral("ulvarn-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ULVARN_VERSION));
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The arguments as bytes, to see whether each one survives its decoding; Windows passes
    // them as text.
    QList<QByteArray> raw;
#ifndef _WIN32
    for (int i = 1; i < argc; ++i) raw << QByteArray(argv[i]);
    if (raw.size() != args.size()) raw.clear();
#endif
    // The version is no word of any language: the same with --ui-lang.
    if (TakeInterfaceLanguage(args).rest == QStringList{QStringLiteral("--version")}) {
        Out(QStringLiteral("ulvarn-cli " ULVARN_VERSION));
        return 0;
    }
    QTimer::singleShot(0, &app, [&args, &raw] { QCoreApplication::exit(RunCli(args, raw)); });
    return QCoreApplication::exec();
}

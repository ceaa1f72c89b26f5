/*
 * Sorts the command line in one pass into options and file names, then returns the single name as
 * the path, or an error listing the names when there are several.
 */
#include "ui/StartFile.h"

#include <QCoreApplication>

StartFile StartFileOf(const QStringList& arguments) {
    StartFile start;
    bool options = true;
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == u"--") {
            options = false;
            continue;
        }
        // A lone "-" has size 1 and counts as a file name; a trailing "--lang" just ends the loop.
        if (options && argument.startsWith(u'-') && argument.size() > 1) {
            // The language's name is its option's, not a file.
            if (argument == u"--lang") ++i;
            continue;
        }
        files << argument;
    }
    if (files.size() > 1) {
        start.error = QCoreApplication::translate(
                          "ulvarn", "Можно открыть только один файл настроек, а названы: %1")
                          .arg(files.join(QStringLiteral(", ")));
        return start;
    }
    if (!files.isEmpty()) start.path = files.first();
    return start;
}

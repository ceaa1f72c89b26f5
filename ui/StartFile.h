// The settings file the window's command line names (as the desktop entry's "%f" passes it):
// the one argument that is not an option, read once Qt has taken its own options away. After
// "--" every argument is a file's name, so that one beginning with "-" can be named too.
#pragma once

#include <QString>
#include <QStringList>

struct StartFile {
    QString path;   // as given; empty when none is named
    QString error;  // what is wrong with the command line, in the user's words; empty: nothing
};

// arguments: the program's name first, then its arguments.
StartFile StartFileOf(const QStringList& arguments);

// The commands of ulvarn-cli; each returns its exit status (ExitStatus.h).
#pragma once

#include <QStringList>

// args without the program's name.
int RunCli(const QStringList& args);

// The commands of ulvarn-cli; each returns its exit status (ExitStatus.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// args without the program's name; raw: the same arguments as the system passed them (empty
// where the system passes text).
int RunCli(const QStringList& args, const QList<QByteArray>& raw);

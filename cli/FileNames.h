// The names ulvarn-cli is given for files and ports are taken as given or refused: a name the
// system's file-name encoding cannot carry, one that names a folder, or a log that is the very
// file holding the settings would otherwise lose a record or write the wrong file.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The first argument whose bytes do not come back unchanged from the file-name encoding
// (a name in Windows-1251 on a UTF-8 system), as a message naming it; empty when every one
// survives. raw: the arguments as the system passed them, without the program's name.
QString UndecodableArgument(const QList<QByteArray>& raw);

// A name that ends in a folder separator names no file ("dir/" would become "dir/.ini").
bool EndsInSeparator(const QString& name);

// Whether the two names lead to one file: the same path once made absolute and clean with
// their links and linked folders followed, or the same device and inode when both exist.
bool SameFile(const QString& a, const QString& b);

// Where the main window keeps "current.ini", in the order the places are tried: beside the
// executable of a portable copy, in the user's settings folder, in the user's private runtime
// folder. Never in a shared temporary folder, where anyone can plant a link, and never beside
// a program in the system's folders, whatever root may write there.
#pragma once

#include <QString>
#include <QStringList>

#include "settings/SafeFile.h"
#include "settings/UserFolders.h"

class CurrentIniPlaces {
public:
    // configFolder and runtimeFolder: the user's (empty: none); appName: the program's own
    // folder in them.
    CurrentIniPlaces(const ProgramFolder& program, const QString& configFolder,
                     const QString& runtimeFolder, const QString& appName);
    // This program's, in this user's folders.
    static CurrentIniPlaces current();

    // In the order tried; the first is where the file belongs. Empty for a program in the
    // system's folders of a user with neither a home nor a runtime folder.
    const QStringList& places() const { return m_places; }
    // Where a close writes: the first place whose file and folder are the user's to write
    // (the user's folders are made when they are tried), else the first place, whose save
    // then says why; empty when there is no place.
    QString savePath() const;
    // What a start reads: the file where a close would write it; when that is not the first
    // place, else the first copy in the other places. Empty when there is none; another
    // user's link is passed by.
    QString loadPath() const;

private:
    QStringList m_places;
};

// Why a close cannot keep current.ini when there is no place for it at all.
FileError NoCurrentIniPlace();

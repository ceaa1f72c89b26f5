// Where the main window keeps "current.ini", in the order the places are tried: beside the
// executable of a portable copy, in the user's settings folder, in the user's private runtime
// folder. Never in a shared temporary folder, where anyone can plant a link, and never beside
// a program in the system's folders, whatever root may write there.
#pragma once

#include <QString>
#include <QStringList>

#include "settings/IniFile.h"
#include "settings/SafeFile.h"
#include "settings/UserFolders.h"

// What a start finds of current.ini, the file read once: where a close will write it, and what
// the file a start reads holds (the settings, the port and the language from the same read).
struct CurrentIniStart {
    QString savePath;            // where a close writes; empty when there is no place at all
    bool keptElsewhere = false;  // savePath is not where the file belongs
    QString loadedPath;          // the file read; empty when none was found
    std::optional<FileError> loadError;  // it could not be read
    IniFile file;                        // what it holds; empty when none was read

    // The language it names ("ru", "en"); empty when it names none.
    QString languageName() const;
};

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
    // savePath and loadPath at once, the file they lead to read once.
    CurrentIniStart readAtStart() const;

private:
    // read: what the check of the place found gets what its file holds (nothing read when the
    // file is not there), and checkRead says whether it was read.
    QString findSavePath(IniFile* read, bool* checkRead) const;
    QString findLoadPath(const QString& saved) const;

    QStringList m_places;
};

// Why a close cannot keep current.ini when there is no place for it at all.
FileError NoCurrentIniPlace();

// The settings files the user saved or loaded last, for the window's list of recent files:
// newest first, at most kRecentFilesLimit, each file once (names that lead to the same file
// count as one).
//
// The list is a record of the user's work, not configuration: it is kept in a file of its
// own in the user's state folder, a full path a line in UTF-8, and never in current.ini,
// which is a settings file the user may copy or hand on. The file is read afresh before each
// change, so that two copies of the program running side by side add to one list.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "settings/SafeFile.h"

inline constexpr int kRecentFilesLimit = 8;

class RecentFiles {
public:
    // store: the file that keeps the list; empty: the list lives for this run only.
    explicit RecentFiles(QString store = DefaultStore());
    // $XDG_STATE_HOME/ulvarn/recent-files; empty without a home.
    static QString DefaultStore();

    const QString& store() const { return m_store; }
    // Newest first, absolute paths as they were given.
    const QStringList& files() const { return m_files; }

    // Reads the store again; one that is not there is an empty list. One that cannot be read
    // leaves the list as this run has it, and is not replaced by a change either.
    std::optional<FileError> reload();
    // Puts path first; a name of a file already listed takes that one's place. A name with a
    // line break in it cannot be kept and is passed by.
    std::optional<FileError> add(const QString& path);
    std::optional<FileError> clear();

private:
    std::optional<FileError> change(const std::function<void(QStringList&)>& edit);

    QString m_store;
    QStringList m_files;
    bool m_unkept = false;  // the last change could not be kept in the store
};

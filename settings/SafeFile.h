// Whole-file reads and saves of every file the program keeps: settings files, "current.ini"
// and exchange logs, for the windows and the command-line tool alike.
//
// A save replaces only a regular file the user may write (root included: a write-protected
// file stays protected), follows a link only when the link is the user's own or its folder
// owner's, and puts a complete new file in place in one step, with the old file's mode, or
// overwrites the old file where it is when its folder takes no new file. A read opens only a
// regular file, never waits on a pipe, and stops at kMaxReadBytes.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct FileError {
    // Which check refused the file, or System for the system's refusal.
    enum class Kind {
        System,
        Folder,
        NotRegular,
        TooBig,
        WriteProtected,
        FolderProtected,
        ForeignLink,
        Missing  // a load that must find the file did not
    };

    QString path;    // the file as the caller named it
    QString reason;  // why: the system's reason as it words it, or the check that refused
    Kind kind = Kind::System;
};

// Far beyond any settings file; a bigger file is refused rather than read.
inline constexpr qint64 kMaxReadBytes = 16 * 1024 * 1024;

// The whole file into bytes. A file that does not exist reads as empty; a folder, device,
// pipe or socket, a file above kMaxReadBytes or one that cannot be read is refused, and bytes
// are left empty.
std::optional<FileError> ReadWholeFile(const QString& path, QByteArray& bytes);

struct SaveTarget {
    QString file;          // what a save writes: the path, or where its links lead
    bool exists = false;   // a regular file is there and is replaced
    bool inPlace = false;  // it is overwritten where it is: its folder takes no new file
};

// Everything a save of path checks before it writes, without writing anything.
std::optional<FileError> CheckSaveTarget(const QString& path, SaveTarget* target = nullptr);

// Makes bytes the whole contents of path, after the checks of CheckSaveTarget. A new file
// gets the user's default mode, a replaced one keeps its mode and owner. On failure the old
// file stays as it was, except when it had to be overwritten in place and the disk failed
// part way through the write.
std::optional<FileError> SaveWholeFile(const QString& path, const QByteArray& bytes);

// Whether the user may make a new file in folder: for root as its mode bits say, as for a save.
bool MayWriteFolder(const QString& folder);

// The random part of the name under which a save first writes the new file, beside the old
// one; a name already taken is tried again with another part. Tests give their own source to
// meet taken names; nullptr brings back the random one.
using TemporaryNamePart = QByteArray (*)();
void SetTemporaryNamePart(TemporaryNamePart part);

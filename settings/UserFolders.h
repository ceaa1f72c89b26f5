// The user's own folders, shared by the window, the command-line tool and the history, and
// what the program may write beside its executable.
//
// The folders follow the XDG rules: a variable that is not an absolute path is ignored, and a
// home that the environment does not name (HOME unset, empty or relative) is the account's
// home from the password database. A program installed into the system's folders is never
// written beside: only a portable copy keeps its files there.
#pragma once

#include <QString>
#include <QStringList>

// The user's home; empty when neither the environment nor the account names one.
QString UserHome();
// $XDG_CONFIG_HOME, else ~/.config; empty without a home.
QString UserConfigFolder();
// $XDG_DATA_HOME, else ~/.local/share; empty without a home.
QString UserDataFolder();
// $XDG_STATE_HOME, else ~/.local/state; empty without a home.
QString UserStateFolder();
// $XDG_RUNTIME_DIR when it is an existing folder of the user's that only the user may enter;
// else empty. There is no stand-in: a shared temporary folder is no private one.
QString UserRuntimeFolder();

// Makes the environment name the user's folders as the functions above find them, so that
// what Qt keeps of its own (the file dialogs' state in ~/.config) follows them: a missing home
// is set from the account, XDG folders that are not absolute paths are removed.
void AlignEnvironmentWithUserFolders();

// Where the system's packages put programs.
QStringList SystemProgramFolders();

// The folder of an executable, as far as where its files go is concerned.
class ProgramFolder {
public:
    // systemFolders: the folders whose programs are installed ones (SystemProgramFolders()).
    explicit ProgramFolder(QString path, const QStringList& systemFolders = SystemProgramFolders());
    // This program's executable's folder.
    static ProgramFolder current();

    const QString& path() const { return m_path; }
    // Lies in one of the system's folders (by whole names, also once its links are resolved):
    // nothing of the program's goes there, whatever its mode bits allow.
    bool inSystemFolder() const { return m_inSystemFolder; }
    // A copy of its own: outside the system's folders, in a folder the user may write.
    bool portable() const;

private:
    QString m_path;
    bool m_inSystemFolder = false;
};

// The folder a file dialog opens in: a portable copy's own folder; for an installed program
// the folder last used, else the user's home.
QString FileDialogFolder(const ProgramFolder& program, const QString& lastUsed);

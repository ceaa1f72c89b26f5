// The settings files: the port name and the parameter set in the INI sections "Connect"
// and "formCommon".
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "settings/IniFile.h"
#include "settings/SettingsModel.h"

inline constexpr char kConnectSection[] = "Connect";
inline constexpr char kCommonSection[] = "formCommon";
// current.ini alone keeps the language of the program's texts, in a section of its own.
inline constexpr char kLanguageSection[] = "Language";
inline constexpr char kLanguageKey[] = "Name";

// Replaces the two sections whole (erased when they hold keys, then written anew at the end
// of the file, "Connect" first); every other section stays.
void WriteSettings(IniFile& file, const QString& port, const DeviceSettings& set);
// Reads the port (default "COM1") and every entry onto set, in the reading order: a group
// whose keys are all false ends with no choice, several true ones end at the last of them.
void ReadSettings(const IniFile& file, QString& port, DeviceSettings& set);

// The file is written whole or not at all: on failure the previous file stays as it was. An
// existing file is read first, for its other sections: one that cannot be read is not
// replaced.
std::optional<FileError> SaveSettings(const QString& path, const QString& port,
                                      const DeviceSettings& set);
// SaveSettings for current.ini: the language's name ("ru", "en"), when one was chosen, goes
// into its own section too; without one the file is laid out as any settings file.
std::optional<FileError> SaveCurrentIni(const QString& path, const QString& port,
                                        const DeviceSettings& set, const QString& language);
// Puts the language's name into an existing current.ini at once, every other line as it was;
// writes nothing when there is no file yet (its first save at the close brings the name).
std::optional<FileError> RememberLanguageName(const QString& path, const QString& language);
// The language a current.ini names; empty when it names none or cannot be read.
QString ReadLanguageName(const QString& path);
// What SaveSettings checks before it writes (the target, and that an existing file can be
// read), without writing anything; read gets what an existing file holds.
std::optional<FileError> CheckSettingsSave(const QString& path, SaveTarget* target = nullptr,
                                           IniFile* read = nullptr);
// A missing file reads as all defaults of the reading. A file that cannot be read (not a
// regular file, too big, no permission) is refused and port and set are left as they were.
std::optional<FileError> LoadSettings(const QString& path, QString& port, DeviceSettings& set);
// LoadSettings for a file named elsewhere than in the open dialog (the command line, a drop,
// the recent files): a missing one is refused too (Kind::Missing), not read as all defaults.
std::optional<FileError> LoadExistingSettings(const QString& path, QString& port,
                                              DeviceSettings& set);

// The messages of a failed save and a refused load, naming the file and why.
QString SettingsSaveFailure(const FileError& error);
QString SettingsLoadFailure(const FileError& error);

// The keys of "formCommon" that are missing or whose value does not read as an integer. A
// settings file sent to modules unseen must have none: each would silently read as its
// default and reach the module.
QStringList UnreadableCommonKeys(const IniFile& file);

// Appends ".ini" unless the name already ends in ".ini" in any letter case.
QString WithIniExtension(const QString& name);

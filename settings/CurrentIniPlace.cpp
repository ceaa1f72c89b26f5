#include "settings/CurrentIniPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "settings/SettingsFile.h"

namespace {

const char kCurrentIni[] = "current.ini";

}  // namespace

QString CurrentIniStart::languageName() const {
    return file.ReadString(QString::fromLatin1(kLanguageSection), QString::fromLatin1(kLanguageKey),
                           QString());
}

CurrentIniPlaces::CurrentIniPlaces(const ProgramFolder& program, const QString& configFolder,
                                   const QString& runtimeFolder, const QString& appName) {
    const QString name = QString::fromLatin1(kCurrentIni);
    if (!program.inSystemFolder()) m_places << program.path() + u'/' + name;
    if (!configFolder.isEmpty()) m_places << configFolder + u'/' + appName + u'/' + name;
    if (!runtimeFolder.isEmpty()) m_places << runtimeFolder + u'/' + appName + u'/' + name;
}

CurrentIniPlaces CurrentIniPlaces::current() {
    return CurrentIniPlaces(ProgramFolder::current(), UserConfigFolder(), UserRuntimeFolder(),
                            QCoreApplication::applicationName());
}

QString CurrentIniPlaces::findSavePath(IniFile* read, bool* checkRead) const {
    *checkRead = false;
    if (m_places.isEmpty()) return {};
    for (const QString& place : m_places) {
        // The user's folders are made when they are tried; the program's folder is there.
        QDir().mkpath(QFileInfo(place).path());
        // The file and its folder are the user's to write: a save there goes through whole.
        SaveTarget target;
        if (!CheckSettingsSave(place, &target, read) && !target.inPlace) {
            *checkRead = target.exists;
            return place;
        }
    }
    return m_places.first();
}

QString CurrentIniPlaces::findLoadPath(const QString& saved) const {
    if (m_places.isEmpty()) return {};
    // Where the last close wrote it; when that is not the first place, a copy there (or in a
    // later place) still tells where the program was left.
    QStringList order{saved};
    if (saved != m_places.first()) {
        for (const QString& place : m_places) {
            if (place != saved) order << place;
        }
    }
    for (const QString& place : std::as_const(order)) {
        if (!QFileInfo::exists(place)) continue;
        // A link someone else planted leads to no state of this user's.
        const std::optional<FileError> refused = CheckSaveTarget(place);
        if (refused && refused->kind == FileError::Kind::ForeignLink) continue;
        return place;
    }
    return {};
}

QString CurrentIniPlaces::savePath() const {
    IniFile read;
    bool checkRead = false;
    return findSavePath(&read, &checkRead);
}

QString CurrentIniPlaces::loadPath() const {
    return findLoadPath(savePath());
}

CurrentIniStart CurrentIniPlaces::readAtStart() const {
    CurrentIniStart start;
    IniFile checked;
    bool checkRead = false;
    start.savePath = findSavePath(&checked, &checkRead);
    start.keptElsewhere = !start.savePath.isEmpty() && start.savePath != m_places.first();
    start.loadedPath = findLoadPath(start.savePath);
    if (start.loadedPath.isEmpty()) return start;
    // The save's check has read the file a start reads, as a rule: it is not read again.
    if (checkRead && start.loadedPath == start.savePath)
        start.file = std::move(checked);
    else
        start.loadError = start.file.Load(start.loadedPath);
    return start;
}

FileError NoCurrentIniPlace() {
    return FileError{
        QString::fromLatin1(kCurrentIni),
        QCoreApplication::translate("CurrentIniPlace",
                                    "для него нет папки: не известна ни домашняя папка, "
                                    "ни папка среды выполнения"),
        FileError::Kind::Folder};
}

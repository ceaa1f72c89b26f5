#include "settings/CurrentIniPlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "settings/SettingsFile.h"

namespace {

const char kCurrentIni[] = "current.ini";

// The file and its folder are the user's to write: a save there goes through whole.
bool Usable(const QString& path) {
    SaveTarget target;
    return !CheckSettingsSave(path, &target) && !target.inPlace;
}

}  // namespace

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

QString CurrentIniPlaces::savePath() const {
    if (m_places.isEmpty()) return {};
    for (const QString& place : m_places) {
        // The user's folders are made when they are tried; the program's folder is there.
        QDir().mkpath(QFileInfo(place).path());
        if (Usable(place)) return place;
    }
    return m_places.first();
}

QString CurrentIniPlaces::loadPath() const {
    if (m_places.isEmpty()) return {};
    const QString saved = savePath();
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

FileError NoCurrentIniPlace() {
    return FileError{
        QString::fromLatin1(kCurrentIni),
        QCoreApplication::translate("CurrentIniPlace",
                                    "для него нет папки: не известна ни домашняя папка, "
                                    "ни папка среды выполнения"),
        FileError::Kind::Folder};
}

#include "settings/RecentFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "settings/UserFolders.h"

namespace {

constexpr Qt::CaseSensitivity kPathCase =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

QString Absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// What two names of one file have in common: where their links lead, or for a file that is
// not there (any more) the name itself.
QString SameFile(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? Absolute(path) : canonical;
}

bool Keepable(const QString& path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(u'\n') &&
           !path.contains(u'\r');
}

QStringList Parsed(const QByteArray& bytes) {
    QStringList files;
    for (QString line : QString::fromUtf8(bytes).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (!Keepable(line)) continue;
        line = QDir::cleanPath(line);
        // The file holds each once; one edited by hand is read so too.
        if (files.contains(line, kPathCase)) continue;
        files << line;
        if (files.size() == kRecentFilesLimit) break;
    }
    return files;
}

QByteArray Written(const QStringList& files) {
    QByteArray bytes;
    for (const QString& file : files) bytes += file.toUtf8() + '\n';
    return bytes;
}

void RemoveSameFile(QStringList& files, const QString& path) {
    const QString same = SameFile(path);
    files.removeIf(
        [&](const QString& file) { return SameFile(file).compare(same, kPathCase) == 0; });
}

}  // namespace

RecentFiles::RecentFiles(QString store) : m_store(std::move(store)) {}

QString RecentFiles::DefaultStore() {
    const QString state = UserStateFolder();
    return state.isEmpty() ? QString() : state + QStringLiteral("/ulvarn/recent-files");
}

std::optional<FileError> RecentFiles::reload() {
    // While the store lags behind this run's changes, this run's list is the newer one.
    if (m_store.isEmpty() || m_unkept) return std::nullopt;
    QByteArray bytes;
    if (std::optional<FileError> error = ReadWholeFile(m_store, bytes)) return error;
    m_files = Parsed(bytes);
    return std::nullopt;
}

std::optional<FileError> RecentFiles::change(const std::function<void(QStringList&)>& edit) {
    if (m_store.isEmpty()) {
        edit(m_files);
        return std::nullopt;
    }
    QByteArray bytes;
    std::optional<FileError> error = ReadWholeFile(m_store, bytes);
    // What another copy of the program added meanwhile stays.
    if (!error && !m_unkept) m_files = Parsed(bytes);
    edit(m_files);
    if (!error) {
        const QString folder = QFileInfo(m_store).path();
        error =
            QDir().mkpath(folder)
                ? SaveWholeFile(m_store, Written(m_files))
                : FileError{folder,
                            QCoreApplication::translate("RecentFiles", "папку не удалось создать"),
                            FileError::Kind::Folder};
    }
    m_unkept = error.has_value();
    return error;
}

std::optional<FileError> RecentFiles::add(const QString& path) {
    if (!Keepable(Absolute(path))) return std::nullopt;
    return change([&](QStringList& files) {
        RemoveSameFile(files, path);
        files.prepend(Absolute(path));
        while (files.size() > kRecentFilesLimit) files.removeLast();
    });
}

std::optional<FileError> RecentFiles::clear() {
    return change([](QStringList& files) { files.clear(); });
}

#include "settings/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "settings/SafeFile.h"

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QStandardPaths>
#endif

namespace {

QString AbsoluteFromEnvironment(const char* name) {
    const QString value = QFile::decodeName(qgetenv(name));
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}

#ifdef Q_OS_UNIX
QString BelowHome(const char* variable, const char* belowHome) {
    const QString set = AbsoluteFromEnvironment(variable);
    if (!set.isEmpty()) return set;
    const QString home = UserHome();
    if (home.isEmpty()) return {};
    return home + u'/' + QLatin1String(belowHome);
}
#endif

// Whether path is prefix or lies inside it, by whole names.
bool Inside(const QString& path, const QString& prefix) {
    if (prefix == u"/") return true;
    return path == prefix || path.startsWith(prefix + u'/');
}

}  // namespace

QString UserHome() {
    const QString home = AbsoluteFromEnvironment("HOME");
    if (!home.isEmpty()) return home;
#ifdef Q_OS_UNIX
    // Not Qt's choice: without HOME it takes the root folder.
    const passwd* account = ::getpwuid(::geteuid());
    if (account != nullptr && account->pw_dir != nullptr) {
        const QString fromAccount = QFile::decodeName(account->pw_dir);
        if (QDir::isAbsolutePath(fromAccount)) return QDir::cleanPath(fromAccount);
    }
    return {};
#else
    return QDir::homePath();
#endif
}

QString UserConfigFolder() {
#ifdef Q_OS_UNIX
    return BelowHome("XDG_CONFIG_HOME", ".config");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
}

QString UserDataFolder() {
#ifdef Q_OS_UNIX
    return BelowHome("XDG_DATA_HOME", ".local/share");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString UserStateFolder() {
#ifdef Q_OS_UNIX
    return BelowHome("XDG_STATE_HOME", ".local/state");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString UserRuntimeFolder() {
#ifdef Q_OS_UNIX
    const QString runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    struct stat st {};
    if (::stat(QFile::encodeName(runtime).constData(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return {};
    return runtime;
#else
    return {};
#endif
}

void AlignEnvironmentWithUserFolders() {
#ifdef Q_OS_UNIX
    if (AbsoluteFromEnvironment("HOME").isEmpty()) {
        const QString home = UserHome();
        if (!home.isEmpty()) qputenv("HOME", QFile::encodeName(home));
    }
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        if (qEnvironmentVariableIsSet(name) && AbsoluteFromEnvironment(name).isEmpty())
            qunsetenv(name);
    }
#endif
}

QStringList SystemProgramFolders() {
#ifdef Q_OS_UNIX
    return {QStringLiteral("/usr"), QStringLiteral("/opt"), QStringLiteral("/bin"),
            QStringLiteral("/sbin"), QStringLiteral("/snap")};
#else
    QStringList folders;
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString folder = AbsoluteFromEnvironment(name);
        if (!folder.isEmpty()) folders << QDir::fromNativeSeparators(folder);
    }
    return folders;
#endif
}

ProgramFolder::ProgramFolder(QString path, const QStringList& systemFolders)
    : m_path(std::move(path)) {
    const QString clean = QDir::cleanPath(QDir(m_path).absolutePath());
    // A folder reached through a link counts where it really is too: /bin may be /usr/bin.
    const QString real = QFileInfo(clean).canonicalFilePath();
    for (const QString& system : systemFolders) {
        const QString prefix = QDir::cleanPath(system);
        const QString realPrefix = QFileInfo(prefix).canonicalFilePath();
        for (const QString& folder : {clean, real}) {
            if (folder.isEmpty()) continue;
            if (Inside(folder, prefix) || (!realPrefix.isEmpty() && Inside(folder, realPrefix)))
                m_inSystemFolder = true;
        }
    }
}

ProgramFolder ProgramFolder::current() {
    return ProgramFolder(QCoreApplication::applicationDirPath());
}

bool ProgramFolder::portable() const {
    return !m_inSystemFolder && MayWriteFolder(m_path);
}

QString FileDialogFolder(const ProgramFolder& program, const QString& lastUsed) {
    if (program.portable()) return program.path();
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir()) return lastUsed;
    return UserHome();
}

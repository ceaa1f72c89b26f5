// Hostile and unusual files for the save and load tests: every kind of thing a save may
// find where its file should be, every kind of source a load may be given, another user who
// plants links, and a snapshot of a file's state to prove nothing of it was lost.
//
// The suite runs as root, whom permission bits do not stop: what must be protected is made
// so by means the program checks for root too (mode bits), or by another user, the
// unprivileged "ulvarn-test", created here on first use and run through runuser.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>

#include "support/TestFiles.h"

namespace files {

inline constexpr char kOtherUser[] = "ulvarn-test";

struct User {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The unprivileged user; nothing when the tests do not run as root and it does not exist.
inline std::optional<User> OtherUser() {
    const auto lookup = []() -> std::optional<User> {
        const passwd* entry = getpwnam(kOtherUser);
        if (entry == nullptr) return std::nullopt;
        return User{entry->pw_uid, entry->pw_gid};
    };
    if (std::optional<User> user = lookup()) return user;
    if (geteuid() != 0) return std::nullopt;
    // Test programs run in parallel: another may be creating it at the same moment.
    const bool created = QTest::qWaitFor(
        [&] {
            if (lookup()) return true;
            QProcess::execute(QStringLiteral("useradd"),
                              {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                               QString::fromLatin1(kOtherUser)});
            return lookup().has_value();
        },
        20000);
    return created ? lookup() : std::nullopt;
}

// program with args as the other user.
inline QStringList AsOtherUser(const QString& program, const QStringList& args) {
    return QStringList{"-u", QString::fromLatin1(kOtherUser), "--", program} + args;
}

// Runs program as the other user in environment and waits; its exit status, or -1 when it did
// not end.
inline int RunAsOtherUser(
    const QString& program, const QStringList& args, QString* output = nullptr,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("runuser"), AsOtherUser(program, args));
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output != nullptr) *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Everything of a name that a save or load could spoil: its kind, mode, owner, device
// number, inode, where a link leads, and a checksum of a regular file's contents.
inline QString StateOf(const QString& path) {
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (lstat(name.constData(), &st) != 0) return QStringLiteral("missing");
    QString kind = S_ISREG(st.st_mode)    ? "file"
                   : S_ISDIR(st.st_mode)  ? "folder"
                   : S_ISLNK(st.st_mode)  ? "link"
                   : S_ISFIFO(st.st_mode) ? "fifo"
                   : S_ISCHR(st.st_mode)  ? "chardev"
                                          : "other";
    QString state = QStringLiteral("%1 mode %2 owner %3:%4 inode %5")
                        .arg(kind)
                        .arg(st.st_mode & 07777, 4, 8, QChar(u'0'))
                        .arg(st.st_uid)
                        .arg(st.st_gid)
                        .arg(st.st_ino);
    if (S_ISCHR(st.st_mode))
        state += QStringLiteral(" device %1,%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    if (S_ISLNK(st.st_mode)) state += QStringLiteral(" to ") + QFile::symLinkTarget(path);
    if (S_ISREG(st.st_mode)) {
        state += QStringLiteral(" sha256 ") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(ReadAll(path), QCryptographicHash::Sha256).toHex());
    }
    if (S_ISDIR(st.st_mode))
        state +=
            QStringLiteral(" holding ") +
            QDir(path)
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .join(u',');
    return state;
}

inline mode_t ModeOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline bool SetMode(const QString& path, mode_t mode) {
    return chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline mode_t DefaultFileMode() {
    const mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

// A private copy of a system device node: a save that replaced it would harm nothing.
inline bool MakeDevice(const QString& path, unsigned devMajor, unsigned devMinor) {
    return mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666,
                 makedev(devMajor, devMinor)) == 0;
}
inline bool MakeNullDevice(const QString& path) {
    return MakeDevice(path, 1, 3);
}
inline bool MakeZeroDevice(const QString& path) {
    return MakeDevice(path, 1, 5);
}
inline bool MakeFifo(const QString& path) {
    return mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// What a save may find where its file should be.
enum class Target {
    Regular,       // an ordinary file of the user's, mode 0640
    Missing,       // nothing
    ReadOnly,      // an ordinary file, mode 0444
    Folder,        // a folder holding a file
    Fifo,          // a named pipe nobody writes into
    Device,        // a character device (a copy of /dev/null)
    OwnLink,       // the user's own link to an ordinary file of the user's
    ForeignLink,   // another user's link in a sticky world-writable folder to a 0600 file
    LinkToDevice,  // the user's own link to a character device
};

inline const char* TargetName(Target target) {
    switch (target) {
        case Target::Regular:
            return "regular";
        case Target::Missing:
            return "missing";
        case Target::ReadOnly:
            return "read-only";
        case Target::Folder:
            return "folder";
        case Target::Fifo:
            return "fifo";
        case Target::Device:
            return "character device";
        case Target::OwnLink:
            return "own link";
        case Target::ForeignLink:
            return "foreign link in a sticky folder";
        case Target::LinkToDevice:
            break;
    }
    return "link to a device";
}

inline QList<Target> AllTargets() {
    return {Target::Regular, Target::Missing,     Target::ReadOnly,
            Target::Folder,  Target::Fifo,        Target::Device,
            Target::OwnLink, Target::ForeignLink, Target::LinkToDevice};
}

// Whether a save into the target goes through (into the file a link leads to).
inline bool SaveAllowed(Target target) {
    return target == Target::Regular || target == Target::Missing || target == Target::OwnLink;
}

// A part of the refusal's reason.
inline QString RefusalWords(Target target) {
    switch (target) {
        case Target::ReadOnly:
            return QStringLiteral("защищён от записи");
        case Target::Folder:
            return QStringLiteral("папк");
        case Target::Fifo:
        case Target::Device:
        case Target::LinkToDevice:
            return QStringLiteral("не является обычным файлом");
        case Target::ForeignLink:
            return QStringLiteral("другой пользователь");
        default:
            return QString();
    }
}

struct Planted {
    QString path;    // the name the save is given
    QString victim;  // what a save through it would spoil: the path, or where a link leads
};

// Makes the target named name in folder, an ordinary file holding old where there is one.
// folder must be the test's own; it is opened to the other user for ForeignLink.
inline std::optional<Planted> Plant(Target target, const QString& folder, const QString& name,
                                    const QByteArray& old) {
    const QString path = folder + u'/' + name;
    const auto file = [&](const QString& where, mode_t mode) {
        return WriteAll(where, old) && SetMode(where, mode);
    };
    switch (target) {
        case Target::Regular:
            if (!file(path, 0640)) return std::nullopt;
            return Planted{path, path};
        case Target::Missing:
            return Planted{path, path};
        case Target::ReadOnly:
            if (!file(path, 0444)) return std::nullopt;
            return Planted{path, path};
        case Target::Folder:
            if (!QDir(folder).mkpath(name) || !WriteAll(path + "/inside", old)) return std::nullopt;
            return Planted{path, path};
        case Target::Fifo:
            if (!MakeFifo(path)) return std::nullopt;
            return Planted{path, path};
        case Target::Device:
            if (!MakeNullDevice(path)) return std::nullopt;
            return Planted{path, path};
        case Target::OwnLink: {
            const QString victim = folder + u'/' + name + ".target";
            if (!file(victim, 0640) || !QFile::link(victim, path)) return std::nullopt;
            return Planted{path, victim};
        }
        case Target::LinkToDevice: {
            const QString victim = folder + u'/' + name + ".null";
            if (!MakeNullDevice(victim) || !QFile::link(victim, path)) return std::nullopt;
            return Planted{path, victim};
        }
        case Target::ForeignLink: {
            if (!OtherUser()) return std::nullopt;
            // A root-only file, and a shared folder anyone may write into, like /tmp.
            const QString victim = folder + u'/' + name + ".secret";
            const QString shared = folder + u'/' + name + ".shared";
            if (!file(victim, 0600) || !QDir(folder).mkpath(name + ".shared") ||
                !SetMode(shared, 01777) || !SetMode(folder, 0755))
                return std::nullopt;
            const QString link = shared + u'/' + name;
            if (RunAsOtherUser(QStringLiteral("ln"), {"-s", victim, link}) != 0)
                return std::nullopt;
            return Planted{link, victim};
        }
    }
    return std::nullopt;
}

// The state of what a target holds: the name itself and, for a link, what it leads to.
inline QString StateOfTarget(const Planted& planted) {
    QString state = StateOf(planted.path);
    if (planted.victim != planted.path) state += QStringLiteral(" | ") + StateOf(planted.victim);
    return state;
}

// What a load may be given.
enum class Source {
    Regular,       // an ordinary settings file
    Fifo,          // a named pipe nobody writes into
    Device,        // an endless character device (a copy of /dev/zero)
    LinkToDevice,  // a ".ini" link to such a device
    Huge,          // an ordinary file of 17 MiB
    Utf16LE,       // the settings file in UTF-16 with its byte order mark, as Notepad saves
    Utf16BE,
    Quoted,  // every value in quotes, double and single by turns
};

inline const char* SourceName(Source source) {
    switch (source) {
        case Source::Regular:
            return "regular";
        case Source::Fifo:
            return "fifo";
        case Source::Device:
            return "character device";
        case Source::LinkToDevice:
            return "link to a device";
        case Source::Huge:
            return "17 MiB";
        case Source::Utf16LE:
            return "UTF-16 little endian";
        case Source::Utf16BE:
            return "UTF-16 big endian";
        case Source::Quoted:
            break;
    }
    return "quoted values";
}

inline QList<Source> AllSources() {
    return {Source::Regular, Source::Fifo,    Source::Device,  Source::LinkToDevice,
            Source::Huge,    Source::Utf16LE, Source::Utf16BE, Source::Quoted};
}

inline bool LoadAllowed(Source source) {
    return source == Source::Regular || source == Source::Utf16LE || source == Source::Utf16BE ||
           source == Source::Quoted;
}

inline QString LoadRefusalWords(Source source) {
    return source == Source::Huge ? QStringLiteral("больше 16 МиБ")
                                  : QStringLiteral("не является обычным файлом");
}

// Puts the source at path; text is the settings file's text (ASCII, CR LF) it carries.
inline bool MakeSource(Source source, const QString& path, const QByteArray& text) {
    switch (source) {
        case Source::Regular:
            return WriteAll(path, text);
        case Source::Fifo:
            return MakeFifo(path);
        case Source::Device:
            return MakeZeroDevice(path);
        case Source::LinkToDevice:
            return MakeZeroDevice(path + ".zero") && QFile::link(path + ".zero", path);
        case Source::Huge: {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() &&
                   file.resize(17 * 1024 * 1024);
        }
        case Source::Utf16LE:
        case Source::Utf16BE: {
            const bool little = source == Source::Utf16LE;
            QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
            for (char c : text) {
                bytes += little ? c : '\0';
                bytes += little ? '\0' : c;
            }
            return WriteAll(path, bytes);
        }
        case Source::Quoted: {
            QByteArray quoted;
            int n = 0;
            for (const QByteArray& line : text.split('\n')) {
                const qsizetype equals = line.indexOf('=');
                if (equals < 0) {
                    quoted += line + '\n';
                    continue;
                }
                const char quote = (n++ % 2 == 0) ? '"' : '\'';
                const QByteArray value = line.mid(equals + 1).chopped(line.endsWith('\r') ? 1 : 0);
                quoted += line.left(equals + 1) + quote + value + quote + "\r\n";
            }
            return WriteAll(path, quoted);
        }
    }
    return false;
}

}  // namespace files

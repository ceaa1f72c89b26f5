#include "settings/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#else
#include <QSaveFile>
#endif

namespace {

using Kind = FileError::Kind;

// A refusal before it is given the caller's name of the file.
using Problem = std::optional<FileError>;

FileError Refusal(Kind kind, const QString& reason) {
    return FileError{QString(), reason, kind};
}
FileError FolderInPlace() {
    return Refusal(Kind::Folder,
                   QCoreApplication::translate("SafeFile", "на месте файла стоит папка"));
}
FileError ReadFolder() {
    return Refusal(Kind::Folder, QCoreApplication::translate("SafeFile", "это папка"));
}
FileError WriteProtected() {
    return Refusal(Kind::WriteProtected,
                   QCoreApplication::translate("SafeFile", "файл защищён от записи"));
}
FileError TooBig() {
    return Refusal(Kind::TooBig, QCoreApplication::translate("SafeFile", "файл больше 16 МиБ"));
}
FileError NotRegular(const QString& what = QString()) {
    const QString text = QCoreApplication::translate("SafeFile", "не является обычным файлом");
    return Refusal(Kind::NotRegular,
                   what.isEmpty() ? text : text + QStringLiteral(" (") + what + u')');
}

std::optional<FileError> Named(const QString& path, Problem problem) {
    if (problem) problem->path = path;
    return problem;
}

}  // namespace

#ifdef Q_OS_UNIX

namespace {

FileError FolderProtected() {
    return Refusal(Kind::FolderProtected,
                   QCoreApplication::translate("SafeFile", "папка защищена от записи"));
}
FileError ShortWrite() {
    return Refusal(Kind::System,
                   QCoreApplication::translate("SafeFile", "файл записан не полностью"));
}

constexpr int kMaxLinks = 40;  // as the kernel allows in one path
constexpr qsizetype kReadBlock = 64 * 1024;

FileError Reason(int error) {
    return Refusal(Kind::System, qt_error_string(error));
}

QString KindOf(mode_t mode) {
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("SafeFile", "устройство");
    if (S_ISFIFO(mode)) return QCoreApplication::translate("SafeFile", "именованный канал");
    if (S_ISSOCK(mode)) return QCoreApplication::translate("SafeFile", "сокет");
    return QString();
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes now; false with errno set when the close reports an error.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the user may write what path names. The kernel lets root write anything, so for
// root the mode bits decide: the owner's bit when root owns it, else any write bit.
bool MayWrite(const QByteArray& path, const struct stat& st) {
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) return false;
    const uid_t me = ::geteuid();
    if (me != 0) return true;
    if (st.st_uid == me) return (st.st_mode & S_IWUSR) != 0;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::optional<QByteArray> ReadLink(const QByteArray& path) {
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) return std::nullopt;
        if (n < target.size()) return target.left(n);
        target.resize(target.size() * 2);
    }
}

// Where a save of path ends up once its links are followed.
struct Resolved {
    QByteArray file;
    bool exists = false;
    struct stat st {};
};

// A link is followed only when it is the user's own or its folder owner's: a link someone
// else planted in a shared folder must not send the user's save into a file of their choice.
Problem Resolve(const QString& path, Resolved& out) {
    QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        struct stat ls {};
        if (::lstat(file.constData(), &ls) != 0) {
            if (errno != ENOENT) return Reason(errno);
            out.file = file;
            out.exists = false;
            return std::nullopt;
        }
        if (S_ISLNK(ls.st_mode)) {
            const QByteArray folder = FolderOf(file);
            struct stat fs {};
            if (::stat(folder.constData(), &fs) != 0) return Reason(errno);
            if (ls.st_uid != ::geteuid() && ls.st_uid != fs.st_uid)
                return Refusal(Kind::ForeignLink,
                               QCoreApplication::translate(
                                   "SafeFile", "это ссылка, которую создал другой пользователь"));
            const std::optional<QByteArray> target = ReadLink(file);
            if (!target) return Reason(errno);
            file = target->startsWith('/') ? *target : folder + '/' + *target;
            continue;
        }
        if (S_ISDIR(ls.st_mode)) return FolderInPlace();
        if (!S_ISREG(ls.st_mode)) return NotRegular(KindOf(ls.st_mode));
        out.file = file;
        out.exists = true;
        out.st = ls;
        return std::nullopt;
    }
    return Reason(ELOOP);
}

Problem Check(const QString& path, Resolved& resolved, bool& inPlace) {
    if (Problem refused = Resolve(path, resolved)) return refused;
    const QByteArray folder = FolderOf(resolved.file);
    struct stat fs {};
    if (::stat(folder.constData(), &fs) != 0) return Reason(errno);
    if (!S_ISDIR(fs.st_mode)) return Reason(ENOTDIR);
    const bool folderWritable = MayWrite(folder, fs);
    if (resolved.exists && !MayWrite(resolved.file, resolved.st)) return WriteProtected();
    if (!resolved.exists && !folderWritable) return FolderProtected();
    // A new file beside the old one would belong to the user: only root can give it back
    // to the old file's owner.
    const bool keepsOwner = ::geteuid() == 0 || resolved.st.st_uid == ::geteuid();
    inPlace = resolved.exists && (!folderWritable || !keepsOwner);
    return std::nullopt;
}

// Writes everything, retrying after a short write: the retry fails with the system's reason.
Problem WriteAll(int fd, const QByteArray& bytes, off_t offset) {
    const char* data = bytes.constData();
    qsizetype rest = bytes.size();
    while (rest > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(rest), offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Reason(errno);
        }
        if (n == 0) return ShortWrite();
        data += n;
        rest -= n;
        offset += n;
    }
    return std::nullopt;
}

// Flushes to the disk and checks the size the file system holds.
Problem Settle(int fd, qsizetype size) {
    if (::fsync(fd) != 0) return Reason(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Reason(errno);
    if (st.st_size != size) return ShortWrite();
    return std::nullopt;
}

enum class Outcome { Done, Failed, InPlace };

std::atomic<TemporaryNamePart> temporaryNamePart{nullptr};

QByteArray RandomNamePart() {
    return QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000, 36);
}

// A complete new file beside the old one, renamed over it.
Outcome SaveBeside(const Resolved& target, const QByteArray& bytes, Problem& reason) {
    QByteArray temp;
    // A replacement is private until it is complete and takes the old mode then; a new file
    // takes the user's default mode from the start.
    const mode_t createMode = target.exists ? 0600 : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        const TemporaryNamePart part = temporaryNamePart.load();
        temp = target.file + '.' + (part ? part() : RandomNamePart());
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    createMode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        if (target.exists && (error == EACCES || error == EPERM || error == EROFS))
            return Outcome::InPlace;
        reason = Reason(error);
        return Outcome::Failed;
    }
    Fd file(fd);
    const auto fail = [&](const FileError& why) {
        file.close();
        ::unlink(temp.constData());
        reason = why;
        return Outcome::Failed;
    };
    if (Problem why = WriteAll(fd, bytes, 0)) return fail(*why);
    if (target.exists) {
        struct stat ts {};
        if (::fstat(fd, &ts) != 0) return fail(Reason(errno));
        if (ts.st_uid != target.st.st_uid || ts.st_gid != target.st.st_gid) {
            if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
                file.close();
                ::unlink(temp.constData());
                return Outcome::InPlace;
            }
        }
        if (::fchmod(fd, target.st.st_mode & 0777) != 0) return fail(Reason(errno));
    }
    if (Problem why = Settle(fd, bytes.size())) return fail(*why);
    if (!file.close()) {
        const int error = errno;
        ::unlink(temp.constData());
        reason = Reason(error);
        return Outcome::Failed;
    }
    if (::rename(temp.constData(), target.file.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        // A sticky folder lets only the owner replace a file.
        if (target.exists && (error == EPERM || error == EACCES)) return Outcome::InPlace;
        reason = Reason(error);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Overwrites the old file: the room for the new contents is taken first, so a full disk
// fails before anything of the old file is touched.
Problem SaveInPlace(const Resolved& target, const QByteArray& bytes) {
    Fd file(
        ::open(target.file.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return Reason(errno);
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return Reason(errno);
    if (!S_ISREG(st.st_mode) || !SameFile(st, target.st))
        return Refusal(Kind::System, QCoreApplication::translate(
                                         "SafeFile", "файл подменён во время сохранения"));
#ifdef Q_OS_LINUX
    if (bytes.size() > st.st_size && ::fallocate(file.get(), 0, 0, off_t(bytes.size())) != 0) {
        const int error = errno;
        if (error != EOPNOTSUPP && error != ENOSYS) {
            // What was allocated past the old end goes again.
            const int restored = ::ftruncate(file.get(), st.st_size);
            static_cast<void>(restored);
            return Reason(error);
        }
    }
#endif
    if (Problem why = WriteAll(file.get(), bytes, 0)) return why;
    if (::ftruncate(file.get(), off_t(bytes.size())) != 0) return Reason(errno);
    if (Problem why = Settle(file.get(), bytes.size())) return why;
    if (!file.close()) return Reason(errno);
    return std::nullopt;
}

}  // namespace

std::optional<FileError> ReadWholeFile(const QString& path, QByteArray& bytes) {
    bytes.clear();
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&](const struct stat& st) -> Problem {
        if (S_ISDIR(st.st_mode)) return ReadFolder();
        if (!S_ISREG(st.st_mode)) return NotRegular(KindOf(st.st_mode));
        if (st.st_size > kMaxReadBytes) return TooBig();
        return std::nullopt;
    };
    // Looked at before it is opened: opening a device can act on it (a serial port's lines).
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return Named(path, Reason(errno));
    }
    if (Problem why = refuse(st)) return Named(path, why);
    // Without blocking, in case it was swapped for a pipe since.
    Fd file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        return Named(path, Reason(errno));
    }
    if (::fstat(file.get(), &st) != 0) return Named(path, Reason(errno));
    if (Problem why = refuse(st)) return Named(path, why);
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    for (;;) {
        const qsizetype at = data.size();
        data.resize(at + kReadBlock);
        const ssize_t n = ::read(file.get(), data.data() + at, size_t(kReadBlock));
        if (n < 0) {
            data.resize(at);
            if (errno == EINTR) continue;
            return Named(path, Reason(errno));
        }
        data.resize(at + n);
        if (n == 0) break;
        if (data.size() > kMaxReadBytes) return Named(path, TooBig());
    }
    bytes = std::move(data);
    return std::nullopt;
}

std::optional<FileError> CheckSaveTarget(const QString& path, SaveTarget* target) {
    Resolved resolved;
    bool inPlace = false;
    if (Problem refused = Check(path, resolved, inPlace)) return Named(path, refused);
    if (target != nullptr) *target = {QFile::decodeName(resolved.file), resolved.exists, inPlace};
    return std::nullopt;
}

bool MayWriteFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && MayWrite(name, st);
}

void SetTemporaryNamePart(TemporaryNamePart part) {
    temporaryNamePart.store(part);
}

std::optional<FileError> SaveWholeFile(const QString& path, const QByteArray& bytes) {
    Resolved resolved;
    bool inPlace = false;
    if (Problem refused = Check(path, resolved, inPlace)) return Named(path, refused);
    if (!inPlace) {
        Problem reason;
        switch (SaveBeside(resolved, bytes, reason)) {
            case Outcome::Done:
                return std::nullopt;
            case Outcome::Failed:
                return Named(path, reason);
            case Outcome::InPlace:
                break;
        }
    }
    if (Problem why = SaveInPlace(resolved, bytes)) return Named(path, why);
    return std::nullopt;
}

#else  // the plain behaviour of the Windows file functions

namespace {

Problem Check(const QFileInfo& info) {
    if (info.isDir()) return FolderInPlace();
    if (info.exists() && !info.isFile()) return NotRegular();
    if (info.exists() && !info.isWritable()) return WriteProtected();
    return std::nullopt;
}

}  // namespace

std::optional<FileError> ReadWholeFile(const QString& path, QByteArray& bytes) {
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    if (info.isDir()) return Named(path, ReadFolder());
    if (!info.isFile()) return Named(path, NotRegular());
    if (info.size() > kMaxReadBytes) return Named(path, TooBig());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return FileError{path, file.errorString()};
    QByteArray data = file.read(kMaxReadBytes + 1);
    if (file.error() != QFileDevice::NoError) return FileError{path, file.errorString()};
    if (data.size() > kMaxReadBytes) return Named(path, TooBig());
    bytes = std::move(data);
    return std::nullopt;
}

std::optional<FileError> CheckSaveTarget(const QString& path, SaveTarget* target) {
    const QFileInfo info(path);
    if (Problem refused = Check(info)) return Named(path, refused);
    if (target != nullptr) *target = {path, info.exists(), false};
    return std::nullopt;
}

bool MayWriteFolder(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// QSaveFile picks its own temporary names.
void SetTemporaryNamePart(TemporaryNamePart) {}

std::optional<FileError> SaveWholeFile(const QString& path, const QByteArray& bytes) {
    if (Problem refused = Check(QFileInfo(path))) return Named(path, refused);
    QSaveFile file(path);
    // A folder that takes no new file: the file is written where it is.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return FileError{path, file.errorString()};
    const auto failed = [&] {
        const QString reason = file.errorString();
        file.cancelWriting();
        return FileError{path, reason};
    };
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) return failed();
        done += n;
    }
    if (file.size() != bytes.size()) return failed();
    if (!file.commit()) return FileError{path, file.errorString()};
    return std::nullopt;
}

#endif

#include "cli/FileNames.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMaxLinks = 40;

bool Survives(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// The length of the UTF-8 sequence a byte starts; 0 for a byte that starts none.
int SequenceLength(uchar lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The bytes for a message: what the encoding carries as it is, every other byte as \xNN, so
// that the user sees which name was meant and which bytes are at fault.
QString Shown(const QByteArray& bytes) {
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar lead = uchar(bytes[i]);
        const int length = SequenceLength(lead);
        if (length > 0 && i + length <= bytes.size() && lead >= 0x20 && lead != 0x7F) {
            const QByteArray sequence = bytes.mid(i, length);
            if (Survives(sequence)) {
                text += QFile::decodeName(sequence);
                i += length;
                continue;
            }
        }
        text += QStringLiteral("\\x%1").arg(
            QString::number(lead, 16).toUpper().rightJustified(2, u'0'));
        ++i;
    }
    return text;
}

QString Refusal(const QString& option, const QByteArray& bytes) {
    if (option.isEmpty())
        return QCoreApplication::translate(
                   "ulvarn-cli",
                   "Имя не в кодировке UTF-8 и было бы изменено: «%1». Задайте имя в UTF-8 или "
                   "переименуйте файл")
            .arg(Shown(bytes));
    return QCoreApplication::translate(
               "ulvarn-cli",
               "Имя в параметре %1 не в кодировке UTF-8 и было бы изменено: «%2». Задайте имя в "
               "UTF-8 или переименуйте файл")
        .arg(option, Shown(bytes));
}

// An option whose value is the next argument, as the parser takes it.
bool TakesNext(const QByteArray& arg) {
    static const QList<QByteArray> flags{"--long", "--recover", "--help"};
    return arg.startsWith("--") && arg.size() > 2 && !arg.contains('=') && !flags.contains(arg);
}

// Where a name leads: made absolute and clean, its links followed, and its folder's too.
QString Destination(const QString& name) {
    QString path = QFileInfo(name).absoluteFilePath();
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        const QFileInfo info(path);
        if (!info.isSymLink()) break;
        path = QDir::cleanPath(info.symLinkTarget());
    }
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.path()).canonicalFilePath();
    return folder.isEmpty() ? path : QDir(folder).filePath(info.fileName());
}

}  // namespace

QString UndecodableArgument(const QList<QByteArray>& raw) {
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QByteArray& arg = raw[i];
        if (!Survives(arg)) {
            const qsizetype eq = arg.startsWith("--") ? arg.indexOf('=') : -1;
            if (eq > 2 && Survives(arg.left(eq)))
                return Refusal(QFile::decodeName(arg.left(eq)), arg.mid(eq + 1));
            return Refusal(QString(), arg);
        }
        if (TakesNext(arg) && i + 1 < raw.size()) {
            ++i;
            if (!Survives(raw[i])) return Refusal(QFile::decodeName(arg), raw[i]);
        }
    }
    return {};
}

bool EndsInSeparator(const QString& name) {
    return name.endsWith(u'/') || name.endsWith(QDir::separator());
}

bool SameFile(const QString& a, const QString& b) {
    if (Destination(a) == Destination(b)) return true;
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

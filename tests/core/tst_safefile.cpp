// The one home of the program's file checks: whole-file saves and reads over real files of
// every kind a user (or another user) can leave where a file should be.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>

#include "settings/SafeFile.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"

using files::Target;
// Runs SaveWholeFile, CheckSaveTarget and ReadWholeFile over real files, links, folders, fifos and
// devices in a temporary directory, which init makes and cleanup removes around every row. The
// save tests note the state beforehand, save, and then compare contents, mode, owner, inode or
// folder entries, so that side effects show as well as results. Cases with another user's files
// are skipped where no such user can be had. The root folder cases save in a forked child that has
// a root folder of its own and reports back through a pipe.
Q_DECLARE_METATYPE(files::Target)

namespace {

// The contents are compared byte for byte, so the \r\n ends would show a save or a read that
// translates line ends.
const QByteArray kOld = "old contents\r\n";
const QByteArray kNew = "new contents, longer than the old ones\r\n";

// Gives 0 when stat fails. Compared before and after a save, the number tells a file replaced by a
// new one from a file rewritten where it is.
ino_t InodeOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Meant for targets that SaveAllowed turns down. Those without a case of their own count as
// NotRegular, so a new target refused for another reason needs a case here.
FileError::Kind KindOfRefusal(Target target) {
    switch (target) {
        case Target::ReadOnly:
            return FileError::Kind::WriteProtected;
        case Target::Folder:
            return FileError::Kind::Folder;
        case Target::ForeignLink:
            return FileError::Kind::ForeignLink;
        default:
            return FileError::Kind::NotRegular;
    }
}

// The failure value is uid_t(-1), since 0 would read as a file owned by root.
uid_t OwnerOf(const QString& path) {
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// The names a save is given for its temporary file, in turn; the last one again when they run
// out.
QByteArrayList namePartsLeft;
// Tells how many names one save went through; set back to 0 together with a new namePartsLeft.
int namePartsAsked = 0;

// The list must hold at least one part, as constFirst needs an element. From {"file", "link"} the
// answers are file, link, link and so on, so a save that keeps asking meets only taken names.
QByteArray NextNamePart() {
    ++namePartsAsked;
    return namePartsLeft.size() > 1 ? namePartsLeft.takeFirst() : namePartsLeft.constFirst();
}

// Made for the /proc/self files: they exist already, so there is no O_CREAT, and the kernel takes
// an id map in one write only, so a short write counts as a failure and is not continued.
bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written;
}

// In a child process whose root folder is root, in a mount namespace of its own, with
// root/work as its working folder: the outcome of SaveWholeFile(name), as "saved" or
// "refused KIND REASON", or "unavailable: WHY" when the system makes no such namespace. Root
// makes it as it is; another user as root of a user namespace of its own.
QByteArray SaveWithRootFolder(const QString& root, const QString& name, const QByteArray& bytes) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "unavailable: pipe";
    const QByteArray rootPath = QFile::encodeName(root);
    // Both ids are read before the fork because in a new user namespace, until its maps are
    // written, the calls would give the overflow id instead of the user's own.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t child = ::fork();
    if (child < 0) return "unavailable: fork";
    if (child == 0) {
        ::close(report[0]);
        // Sends the outcome and ends the child at once. _exit skips the exit handlers and buffers
        // copied from the parent, which would otherwise run or be flushed twice. As it does not
        // return, no step after a call to say or unavailable is reached.
        const auto say = [&](const QByteArray& text) {
            [[maybe_unused]] const ssize_t n = ::write(report[1], text.constData(), text.size());
            ::_exit(0);
        };
        // To be called straight after the failed step, while errno is still that step's. The
        // caller turns the "unavailable" answer into a skipped row.
        const auto unavailable = [&](const char* step) {
            say(QByteArray("unavailable: ") + step + ": " + std::strerror(errno));
        };
        // A user without root's rights may not make a mount namespace alone. Asked for both, the
        // kernel makes the user namespace first, and the rights held in it allow the mount
        // namespace.
        if (uid != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) unavailable("user namespace");
            // The order matters: the kernel refuses gid_map from an unprivileged process until
            // setgroups is denied. A map line reads inside id, outside id, count, so for user 1000
            // "0 1000 1" makes that user root inside, and no one else is mapped.
            if (!WriteText("/proc/self/setgroups", "deny") ||
                !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                unavailable("user map");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            unavailable("mount namespace");
        }
        // Without this the mounts made below could spread to the system's own namespace, and
        // pivot_root refuses to work with shared mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            unavailable("private mounts");
        // pivot_root takes only a mount point as the new root; binding the folder onto itself
        // makes it one.
        if (::mount(rootPath.constData(), rootPath.constData(), nullptr, MS_BIND, nullptr) != 0)
            unavailable("bind mount");
        // Comes after the bind mount so that "." is the folder in the new mount, not the one
        // covered by it.
        if (::chdir(rootPath.constData()) != 0) unavailable("chdir");
        // With "." for both, the old root is stacked on the new one, so no extra folder has to be
        // made for it in the tree that the test lists later.
        if (::syscall(SYS_pivot_root, ".", ".") != 0) unavailable("pivot_root");
        // Takes away the old root, which now lies on top at ".". It is still in use, so it is
        // detached, not simply unmounted.
        if (::umount2(".", MNT_DETACH) != 0) unavailable("umount");
        // Resolved in the new root: this is root/work as the parent sees it.
        if (::chdir("/work") != 0) unavailable("chdir");
        const std::optional<FileError> error = SaveWholeFile(name, bytes);
        if (!error) say("saved");
        say("refused " + QByteArray::number(int(error->kind)) + ' ' + error->reason.toUtf8());
    }
    ::close(report[1]);
    // Reading ends only when no write end is open: the parent's own was closed just above, and the
    // child's closes as it exits. An answer longer than the chunk is put together from pieces.
    QByteArray outcome;
    char chunk[512];
    ssize_t n = 0;
    while ((n = ::read(report[0], chunk, sizeof chunk)) > 0) outcome.append(chunk, n);
    ::close(report[0]);
    // The status is collected only so that the ended child does not stay behind as a zombie; the
    // outcome rests on the pipe alone.
    int status = 0;
    ::waitpid(child, &status, 0);
    // Empty when the child died before it could answer. That matches neither "saved" nor "refused"
    // nor "unavailable", so the row fails and is not skipped.
    return outcome;
}

}  // namespace

class tst_safefile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void save_everyKindOfTarget_data();
    void save_everyKindOfTarget();
    void save_linksFollowedOnlyWhenTheUsersOrTheFolderOwners_data();
    void save_linksFollowedOnlyWhenTheUsersOrTheFolderOwners();
    void save_replacedFileKeepsModeAndOwner();
    void save_writeProtectedFolder_overwritesInPlaceOrRefusesNewFile();
    void save_inPlace_fullDiskLeavesOldFileWhole();
    void save_nothingLeftBesideOnFailure();
    void save_temporaryNameTaken_triesAnotherAndTouchesNothingThere_data();
    void save_temporaryNameTaken_triesAnotherAndTouchesNothingThere();
    void save_fileInTheRootFolder_isCheckedAndWrittenThere_data();
    void save_fileInTheRootFolder_isCheckedAndWrittenThere();
    void read_everyKindOfSource_data();
    void read_everyKindOfSource();

private:
    // Usable only between init and cleanup, as m_dir is null outside them.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_safefile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Runs after a failed row too. It reaches only folders directly in the temporary directory, so a
// test that protects one further down has to open it again itself.
void tst_safefile::cleanup() {
    // Folders the test protected must be writable again to be removed.
    for (const QString& name : QDir(m_dir->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files::SetMode(path(name), 0755);
    m_dir.reset();
}

void tst_safefile::save_everyKindOfTarget_data() {
    // Needs the Q_DECLARE_METATYPE above, since QTest stores row values by their registered type.
    QTest::addColumn<Target>("target");
    for (Target target : files::AllTargets()) QTest::newRow(files::TargetName(target)) << target;
}

void tst_safefile::save_everyKindOfTarget() {
    QFETCH(Target, target);
    if (target == Target::ForeignLink && !files::OtherUser()) QSKIP("needs root for another user");
    // planted->path is the name handed to the save and planted->victim the file whose contents
    // count; for a link that is followed the two differ.
    const std::optional<files::Planted> planted = files::Plant(target, m_dir->path(), "x", kOld);
    QVERIFY(planted);
    const QString before = files::StateOfTarget(*planted);
    const mode_t oldMode = files::ModeOf(planted->victim);
    // Lists the folder anew at each call. Hidden and System bring in dot files, fifos, devices and
    // broken links, so a leftover of any such kind would show.
    const auto entries = [&] {
        return QDir(QFileInfo(planted->path).path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    QStringList expectedEntries = entries();

    SaveTarget checked;
    // The check runs first, on the same target, and must foretell what the save does: both pass,
    // or both refuse with the same reason.
    const std::optional<FileError> check = CheckSaveTarget(planted->path, &checked);
    const std::optional<FileError> error = SaveWholeFile(planted->path, kNew);

    if (files::SaveAllowed(target)) {
        QVERIFY2(!check, check ? qPrintable(check->reason) : "");
        QVERIFY2(!error, error ? qPrintable(error->reason) : "");
        // For a followed link the checked file is the one it leads to, not the link's own name.
        QCOMPARE(checked.file, planted->victim);
        QCOMPARE(checked.exists, target != Target::Missing);
        QVERIFY(!checked.inPlace);
        QCOMPARE(ReadAll(planted->victim), kNew);
        // A replaced file keeps its mode; a new one has the user's default, never 0666.
        QCOMPARE(files::ModeOf(planted->victim),
                 target == Target::Missing ? files::DefaultFileMode() : oldMode);
        // The file behind the link is replaced and the link stays; a rename over the link itself
        // would have turned it into a regular file.
        if (target == Target::OwnLink) QVERIFY(QFileInfo(planted->path).isSymLink());
        if (target == Target::Missing) expectedEntries << "x";
    } else {
        QVERIFY(check.has_value());
        QVERIFY(error.has_value());
        QCOMPARE(error->path, planted->path);
        QCOMPARE(error->reason, check->reason);
        QCOMPARE(error->kind, KindOfRefusal(target));
        QVERIFY2(error->reason.contains(files::RefusalWords(target)), qPrintable(error->reason));
        // Covers the check as well as the save, as the state was taken before either ran.
        QCOMPARE(files::StateOfTarget(*planted), before);
    }
    // No temporary file stays behind.
    expectedEntries.sort();
    QCOMPARE(entries(), expectedEntries);
}

void tst_safefile::save_linksFollowedOnlyWhenTheUsersOrTheFolderOwners_data() {
    QTest::addColumn<QString>("linkOwner");    // "me" or "other"
    QTest::addColumn<QString>("folderOwner");  // of the folder holding the link
    QTest::addColumn<bool>("followed");
    QTest::newRow("own link in another user's folder") << "me"
                                                       << "other" << true;
    QTest::newRow("the folder owner's link") << "other"
                                             << "other" << true;
    // Neither ground for following holds here: the link is not the user's, and its owner does not
    // own the folder.
    QTest::newRow("another user's link in my folder") << "other"
                                                      << "me" << false;
}

// As the kernel's protected links do in sticky folders, for every folder: the program follows
// links by itself, where the kernel's rule does not reach.
void tst_safefile::save_linksFollowedOnlyWhenTheUsersOrTheFolderOwners() {
    QFETCH(QString, linkOwner);
    QFETCH(QString, folderOwner);
    QFETCH(bool, followed);
    const std::optional<files::User> other = files::OtherUser();
    if (!other) QSKIP("needs root for another user");
    const QString folder = path("links");
    QVERIFY(QDir().mkpath(folder));
    const QString victim = path("victim.ini");
    QVERIFY(WriteAll(victim, kOld));
    const QString link = folder + "/x.ini";
    QVERIFY(QFile::link(victim, link));
    const auto owner = [&](const QString& who) { return who == "me" ? geteuid() : other->uid; };
    // lchown changes the link itself, where chown would follow it and give away the victim. A
    // group of -1 leaves the group as it is.
    QCOMPARE(lchown(QFile::encodeName(link).constData(), owner(linkOwner), gid_t(-1)), 0);
    QCOMPARE(chown(QFile::encodeName(folder).constData(), owner(folderOwner), gid_t(-1)), 0);

    const std::optional<FileError> error = SaveWholeFile(link, kNew);

    QCOMPARE(!error.has_value(), followed);
    // Read through the victim's own path, so a refused save is seen to have left it untouched.
    QCOMPARE(ReadAll(victim), followed ? kNew : kOld);
    QVERIFY(QFileInfo(link).isSymLink());
    if (!followed)
        QVERIFY2(error->reason.contains("другой пользователь"), qPrintable(error->reason));

    // A chain of links is followed link by link.
    const QString chain = path("chain.ini");
    // chain.ini leads to links/x.ini, and that to victim.ini. The first link is the user's own and
    // passes, so the row's owners decide at the second one; judging only the first would follow
    // the chain in every row.
    QVERIFY(QFile::link(link, chain));
    QCOMPARE(!SaveWholeFile(chain, "again").has_value(), followed);
    QCOMPARE(ReadAll(victim), followed ? QByteArray("again") : kOld);
}

void tst_safefile::save_replacedFileKeepsModeAndOwner() {
    const std::optional<files::User> other = files::OtherUser();
    if (!other) QSKIP("needs root for another user");
    const QString file = path("theirs.ini");
    QVERIFY(WriteAll(file, kOld));
    // With the common umask of 022 a new file would get 0644, so 0604 afterwards shows that the
    // old file's mode was carried over.
    QVERIFY(files::SetMode(file, 0604));
    QCOMPARE(chown(QFile::encodeName(file).constData(), other->uid, other->gid), 0);
    const ino_t inode = InodeOf(file);

    const std::optional<FileError> error = SaveWholeFile(file, kNew);

    QVERIFY2(!error, error ? qPrintable(error->reason) : "");
    QCOMPARE(ReadAll(file), kNew);
    QCOMPARE(files::ModeOf(file), mode_t(0604));
    QCOMPARE(OwnerOf(file), other->uid);
    QVERIFY(InodeOf(file) != inode);  // a new file, renamed over the old one
}

// Root may write into any folder: the folder's own mode bits count for root as they do for
// every other user. A file there is overwritten where it is.
void tst_safefile::save_writeProtectedFolder_overwritesInPlaceOrRefusesNewFile() {
    const QString folder = path("protected");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/x.log";
    // 200 bytes against the 40 of kNew: overwriting without a cut would leave 160 old bytes at the
    // end.
    QVERIFY(WriteAll(file, QByteArray(200, 'o')));
    QVERIFY(files::SetMode(file, 0620));
    // Protected only after the file is in it, since without the write bits an ordinary user could
    // not create it there.
    QVERIFY(files::SetMode(folder, 0555));
    const ino_t inode = InodeOf(file);

    SaveTarget target;
    QVERIFY(!CheckSaveTarget(file, &target));
    QVERIFY(target.exists);
    QVERIFY(target.inPlace);
    const std::optional<FileError> error = SaveWholeFile(file, kNew);
    QVERIFY2(!error, error ? qPrintable(error->reason) : "");
    QCOMPARE(ReadAll(file), kNew);  // shorter than before: cut to its new length
    // The same inode means the file itself was rewritten; a replaced file would have a new one.
    QCOMPARE(InodeOf(file), inode);
    QCOMPARE(files::ModeOf(file), mode_t(0620));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"x.log"});

    // With no file of that name there is nothing to overwrite, and the folder takes no new entry,
    // so the save is refused.
    const std::optional<FileError> refused = SaveWholeFile(folder + "/new.log", kNew);
    QVERIFY(refused.has_value());
    QVERIFY2(refused->reason.contains("папка защищена от записи"), qPrintable(refused->reason));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"x.log"});
}

void tst_safefile::save_inPlace_fullDiskLeavesOldFileWhole() {
    const QString folder = path("protected");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/x.ini";
    QVERIFY(WriteAll(file, kOld));
    QVERIFY(files::SetMode(folder, 0555));
    const QString before = files::StateOf(file);

    std::optional<FileError> error;
    {
        // Writes that pass the limit fail with EFBIG, which plays the full disk. The limit is 14 +
        // 4 = 18 bytes: the old contents fit, the 4096 new ones do not. The block ends the limit
        // before the results are compared.
        FileSizeLimit full(kOld.size() + 4);
        error = SaveWholeFile(file, QByteArray(4096, 'n'));
    }

    QVERIFY(error.has_value());
    QCOMPARE(error->reason, qt_error_string(EFBIG));
    // A file overwritten where it is has no second copy, so a failed save must either not have
    // touched the old bytes or have put them back.
    QCOMPARE(files::StateOf(file), before);
}

void tst_safefile::save_nothingLeftBesideOnFailure() {
    const QString file = path("x.ini");
    QVERIFY(WriteAll(file, kOld));
    const QString before = files::StateOf(file);
    {
        // 16 bytes hold the 14 old ones but not the 4096 new ones, so both saves fail, one over an
        // existing file and one for a new name.
        FileSizeLimit full(16);
        QVERIFY(SaveWholeFile(file, QByteArray(4096, 'n')).has_value());
        QVERIFY(SaveWholeFile(path("new.ini"), QByteArray(4096, 'n')).has_value());
    }
    QCOMPARE(files::StateOf(file), before);
    // Neither a temporary file nor a cut-off new.ini may be left; Hidden is there so that a dot
    // file would show too.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"x.ini"});
}

void tst_safefile::save_temporaryNameTaken_triesAnotherAndTouchesNothingThere_data() {
    QTest::addColumn<QByteArrayList>("parts");
    QTest::addColumn<bool>("saved");
    QTest::newRow("two names taken, the third free")
        << QByteArrayList{"file", "link", "free"} << true;
    // The last part is given again and again, so the save can end only by its own limit on tries.
    QTest::newRow("every name taken") << QByteArrayList{"file", "link"} << false;
}

// A name taken by a file or a link, whoever left it there, is never written through: the save
// tries another one, and gives up with the old file whole only after many.
void tst_safefile::save_temporaryNameTaken_triesAnotherAndTouchesNothingThere() {
    QFETCH(QByteArrayList, parts);
    QFETCH(bool, saved);
    const QString file = path("x.ini");
    QVERIFY(WriteAll(file, kOld));
    // The temporary name is the file's name, a dot and the name part: the part "file" meets this
    // file, and "link" meets the link made below.
    QVERIFY(WriteAll(path("x.ini.file"), "someone's file"));
    QVERIFY(WriteAll(path("elsewhere"), "where the link leads"));
    QVERIFY(QFile::link(path("elsewhere"), path("x.ini.link")));
    // Listed after the taken names are planted, so the same list afterwards means nothing was
    // added or removed.
    const QStringList before =
        QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    namePartsLeft = parts;
    namePartsAsked = 0;
    SetTemporaryNamePart(NextNamePart);
    const std::optional<FileError> error = SaveWholeFile(file, kNew);
    // The name source holds for the whole process, so it is taken out before the first check: a
    // failing QCOMPARE leaves the function at once and would hand it on to later tests.
    SetTemporaryNamePart(nullptr);

    QCOMPARE(!error.has_value(), saved);
    QCOMPARE(ReadAll(file), saved ? kNew : kOld);
    if (saved) {
        // One ask each for "file", "link" and "free"; the third name is the one used.
        QCOMPARE(namePartsAsked, 3);
    } else {
        // The list has two parts, so more than two asks show that the save went on after both were
        // found taken.
        QVERIFY(namePartsAsked > 2);
        QVERIFY(!error->reason.isEmpty());
    }
    QCOMPARE(ReadAll(path("x.ini.file")), QByteArray("someone's file"));
    // Opening the temporary name through the planted link would have changed this file.
    QCOMPARE(ReadAll(path("elsewhere")), QByteArray("where the link leads"));
    QVERIFY(QFileInfo(path("x.ini.link")).isSymLink());
    QCOMPARE(QDir(m_dir->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             before);
}

void tst_safefile::save_fileInTheRootFolder_isCheckedAndWrittenThere_data() {
    QTest::addColumn<int>("rootMode");
    QTest::addColumn<int>("workMode");  // of the working folder, /work
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("linkTo");   // /name is a link to this, when given
    QTest::addColumn<QString>("landsAt");  // below the root folder; empty: refused
    // A check that took the working folder for the file's folder would see 0755 and let this save
    // through.
    QTest::newRow("the root folder write-protected, the working folder not")
        << 0555 << 0755 << "/name.ini"
        << ""
        << "";
    // The reverse case: the same mistake would see 0555 and refuse a save that the root folder
    // allows.
    QTest::newRow("the working folder write-protected, the root folder not")
        << 0755 << 0555 << "/name.ini"
        << ""
        << "name.ini";
    // The link's text is relative, so it has to be read from "/", giving /real.ini; read from the
    // working folder it would give /work/real.ini.
    QTest::newRow("a link in the root folder to a name beside it") << 0755 << 0755 << "/link.ini"
                                                                   << "real.ini"
                                                                   << "real.ini";
}

// A file named directly in the root folder ("/name.ini") has "/" for its folder, not the
// working folder: the one it is checked against and the one its link's name is read in.
void tst_safefile::save_fileInTheRootFolder_isCheckedAndWrittenThere() {
    QFETCH(int, rootMode);
    QFETCH(int, workMode);
    QFETCH(QString, name);
    QFETCH(QString, linkTo);
    QFETCH(QString, landsAt);
    const QString root = path("root");
    const QString work = root + "/work";
    QVERIFY(QDir().mkpath(work));
    // The link holds linkTo just as given and leads to a file that does not exist yet, so the save
    // has to create it.
    if (!linkTo.isEmpty()) QVERIFY(QFile::link(linkTo, root + name));
    QVERIFY(files::SetMode(root, mode_t(rootMode)));
    // Works after root is set to 0555 too: changing a mode needs only search rights on the folder
    // above, which 0555 keeps.
    QVERIFY(files::SetMode(work, mode_t(workMode)));

    const QByteArray outcome = SaveWithRootFolder(root, name, kNew);
    // Both folders are opened again before any check can leave the function, as cleanup reaches
    // root but not work inside it.
    QVERIFY(files::SetMode(work, 0755));
    QVERIFY(files::SetMode(root, 0755));

    if (outcome.startsWith("unavailable")) QSKIP(outcome.constData());
    // Anything found here, be it the file or a temporary one, would mean that the working folder
    // was taken for "/".
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    if (landsAt.isEmpty()) {
        // The child sends the kind as a number, so the expected answer is built from the same
        // number.
        QVERIFY2(outcome.startsWith("refused " +
                                    QByteArray::number(int(FileError::Kind::FolderProtected))),
                 outcome.constData());
        QVERIFY(!QFileInfo::exists(root + name));
    } else {
        QCOMPARE(outcome, QByteArray("saved"));
        // The child's "/" is this folder bound onto itself, so what it wrote there is seen here
        // under root.
        QCOMPARE(ReadAll(root + '/' + landsAt), kNew);
        if (!linkTo.isEmpty()) QVERIFY(QFileInfo(root + name).isSymLink());
    }
}

void tst_safefile::read_everyKindOfSource_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");  // empty: read
    QTest::newRow("regular") << "regular"
                             << "";
    // No branch of the test makes anything for this kind, so the name does not exist and the
    // expected bytes stay empty.
    QTest::newRow("missing reads as empty") << "missing"
                                            << "";
    QTest::newRow("exactly 16 MiB") << "16 MiB"
                                    << "";
    QTest::newRow("one byte more") << "16 MiB + 1"
                                   << "файл больше 16 МиБ";
    QTest::newRow("folder") << "folder"
                            << "это папка";
    // A plain open of a fifo for reading waits until someone opens it for writing, so a read that
    // did not guard against this would hang here.
    QTest::newRow("fifo, nobody writing") << "fifo"
                                          << "не является обычным файлом";
    // Such a device has no end, so the refusal must come from what the file is, not from reading
    // it to the end.
    QTest::newRow("endless device") << "device"
                                    << "не является обычным файлом";
    QTest::newRow("link to an endless device") << "link to device"
                                               << "не является обычным файлом";
}

void tst_safefile::read_everyKindOfSource() {
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    const QString file = path("source.ini");
    QByteArray expected;
    if (kind == "regular") {
        expected = kOld;
        QVERIFY(WriteAll(file, expected));
    } else if (kind.startsWith("16 MiB")) {
        // The length comes from kMaxReadBytes itself: exactly that many bytes are still read, and
        // one more is refused.
        expected = QByteArray(int(kMaxReadBytes) + (kind.endsWith("+ 1") ? 1 : 0), 's');
        QVERIFY(WriteAll(file, expected));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(file));
    } else if (kind == "fifo") {
        QVERIFY(files::MakeFifo(file));
    } else if (kind == "device") {
        QVERIFY(files::MakeZeroDevice(file));
    } else if (kind == "link to device") {
        QVERIFY(files::MakeZeroDevice(path("zero")));
        QVERIFY(QFile::link(path("zero"), file));
    }

    // Filled beforehand, so a buffer left as it was would show: a missing file and a refusal both
    // have to empty it.
    QByteArray bytes = "stale";
    const std::optional<FileError> error = ReadWholeFile(file, bytes);

    if (refusal.isEmpty()) {
        QVERIFY2(!error, error ? qPrintable(error->reason) : "");
        QCOMPARE(bytes.size(), expected.size());
        QVERIFY(bytes == expected);
    } else {
        QVERIFY(error.has_value());
        QCOMPARE(error->path, file);
        // Only the beginning is compared, so the reason may go on after these words.
        QVERIFY2(error->reason.startsWith(refusal), qPrintable(error->reason));
        QVERIFY(bytes.isEmpty());
    }
}

QTEST_GUILESS_MAIN(tst_safefile)
#include "tst_safefile.moc"

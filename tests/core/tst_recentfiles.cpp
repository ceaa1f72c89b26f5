// The recent files' list as a stored file: two copies of the program running side by side add
// to one list, a store that cannot be read is never replaced by a change, and a store edited
// by hand (or by an older copy) is read as the list it can be.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "settings/RecentFiles.h"
#include "support/FileKinds.h"
#include "support/TestFiles.h"

class tst_recentfiles : public QObject {
    Q_OBJECT

private slots:
    void twoCopies_addToOneList();
    void unreadableStore_isNotReplaced();
    void storeEditedByHand_readAsList_data();
    void storeEditedByHand_readAsList();
};

void tst_recentfiles::twoCopies_addToOneList() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Its folder is made by the first change.
    const QString store = dir.filePath("state/ulvarn/recent-files");
    RecentFiles first(store), second(store);
    QVERIFY(!first.reload());
    QVERIFY(!second.reload());

    QVERIFY(!first.add("/jobs/a.ini"));
    QVERIFY(!second.add("/jobs/b.ini"));
    QVERIFY(!first.add("/jobs/c.ini"));

    const QStringList expected{"/jobs/c.ini", "/jobs/b.ini", "/jobs/a.ini"};
    QCOMPARE(first.files(), expected);
    QCOMPARE(ReadAll(store), QByteArray("/jobs/c.ini\n/jobs/b.ini\n/jobs/a.ini\n"));
    QVERIFY(!second.reload());
    QCOMPARE(second.files(), expected);
}

void tst_recentfiles::unreadableStore_isNotReplaced() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Too big to be read (a save could replace it): whatever it is, it is not the list's to
    // lose.
    const QString store = dir.filePath("recent-files");
    QVERIFY(files::MakeSource(files::Source::Huge, store, "/jobs/old.ini\n"));
    const QString before = files::StateOf(store);
    RecentFiles recent(store);

    QVERIFY(recent.reload().has_value());
    const std::optional<FileError> error = recent.add("/jobs/a.ini");

    QVERIFY(error.has_value());
    QCOMPARE(error->path, store);
    // This run still lists it.
    QCOMPARE(recent.files(), QStringList{"/jobs/a.ini"});
    QCOMPARE(files::StateOf(store), before);
    QVERIFY(recent.clear().has_value());
    QCOMPARE(files::StateOf(store), before);
}

void tst_recentfiles::storeEditedByHand_readAsList_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QStringList>("files");

    QTest::addRow("Windows line ends")
        << QByteArray("/a.ini\r\n/b.ini\r\n") << QStringList{"/a.ini", "/b.ini"};
    QTest::addRow("blank and relative lines passed by")
        << QByteArray("\n/a.ini\n\nb.ini\n/c.ini") << QStringList{"/a.ini", "/c.ini"};
    QTest::addRow("a file twice: its newer place")
        << QByteArray("/a.ini\n/b.ini\n/a.ini\n/x/../b.ini\n") << QStringList{"/a.ini", "/b.ini"};
    QTest::addRow("more than eight: the newest")
        << QByteArray("/1\n/2\n/3\n/4\n/5\n/6\n/7\n/8\n/9\n/10\n")
        << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
    QTest::addRow("UTF-8 names") << QByteArray("/задания/объект 1.ini\n")
                                 << QStringList{"/задания/объект 1.ini"};
}

void tst_recentfiles::storeEditedByHand_readAsList() {
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString store = dir.filePath("recent-files");
    QVERIFY(WriteAll(store, stored));
    RecentFiles recent(store);

    QVERIFY(!recent.reload());

    QCOMPARE(recent.files(), files);
}

QTEST_MAIN(tst_recentfiles)
#include "tst_recentfiles.moc"

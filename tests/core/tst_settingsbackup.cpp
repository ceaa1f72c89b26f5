// A module's backup: the settings a read left, kept in the history with what they were kept for,
// and what is told when they cannot be kept. The reads are made up as the worker posts them.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "device/DeviceNotice.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsBackup.h"
#include "settings/SettingsFile.h"
#include "support/FarSettings.h"
#include "support/TestFiles.h"

namespace {

// What the worker's notice holds after "+p", "+r" (and "+h") answered with these strings.
DeviceNotice ReadOf(const DeviceStrings& strings, bool verBef33, const QString& version) {
    DeviceNotice notice;
    notice.code = ntSettingsRead;
    notice.port = QStringLiteral("ttyUSB0");
    notice.version = version;
    notice.verBef33 = verBef33;
    notice.strings = strings;
    return notice;
}

}  // namespace

class tst_settingsbackup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void read_keptAsLabelledRecordWithTheModulesSettings_data();
    void read_keptAsLabelledRecordWithTheModulesSettings();
    void undecodableRead_nothingKept();
    void historyUnwritable_settingsHeldButNotKept();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("history")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_settingsbackup::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_settingsbackup::cleanup() {
    m_dir.reset();
}

void tst_settingsbackup::read_keptAsLabelledRecordWithTheModulesSettings_data() {
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("label");

    QTest::newRow("newer module, before an upload")
        << false << "VER 02.001.033" << QStringLiteral("перед прошивкой");
    QTest::newRow("older module, a label of any characters")
        << true << "VER 02.001.032" << QStringLiteral("серия №3: 50% / \"А_Б~В\" + ещё; [x]=y");
}

void tst_settingsbackup::read_keptAsLabelledRecordWithTheModulesSettings() {
    QFETCH(bool, verBef33);
    QFETCH(QString, version);
    QFETCH(QString, label);

    const DeviceSettings far = FarFromDefaults();
    SettingsHistory history(folder());
    const BackupResult result =
        KeepBackup(history, ReadOf(EncodeSettings(far, verBef33), verBef33, version), label);
    QVERIFY2(result.kept(), qPrintable(result.error.join(u'\n')));
    const SettingsBackup& backup = *result.backup;
    QCOMPARE(backup.verBef33, verBef33);
    QCOMPARE(backup.label, label);
    QCOMPARE(EncodeSettings(backup.settings, verBef33), EncodeSettings(far, verBef33));

    const QList<HistoryEntry> entries = history.List();
    QCOMPARE(entries.size(), 1);
    const HistoryEntry& entry = entries.first();
    QCOMPARE(entry.event, HistoryEvent::Backup);
    QCOMPARE(entry.path, backup.path);
    QCOMPARE(entry.port, QStringLiteral("ttyUSB0"));
    QCOMPARE(entry.version, version);
    QCOMPARE(entry.label, label);
    QCOMPARE(SettingsHistory::EntryCaption(entry), QStringLiteral("Резервная копия: ") + label);
    // The record is a settings file the program's own load takes: "write" can send it back.
    DeviceSettings loaded = DeviceSettings::Defaults();
    QString port;
    QVERIFY(!LoadSettings(backup.path, port, loaded));
    QCOMPARE(EncodeSettings(loaded, verBef33), EncodeSettings(far, verBef33));
    QVERIFY2(BackupKeptText(backup).endsWith(QDir::toNativeSeparators(backup.path)),
             qPrintable(BackupKeptText(backup)));
}

void tst_settingsbackup::undecodableRead_nothingKept() {
    SettingsHistory history(folder());
    const BackupResult result =
        KeepBackup(history,
                   ReadOf({QStringLiteral("3"), QStringLiteral("1Z20321"), QStringLiteral("222")},
                          false, QStringLiteral("VER 02.001.033")),
                   BackupBeforeUploadLabel());
    QVERIFY(!result.kept());
    QVERIFY(!result.backup);
    QCOMPARE(result.error.value(0),
             QStringLiteral("Резервная копия настроек не сохранена: ответ прибора не читается."));
    QVERIFY(history.List().isEmpty());
}

void tst_settingsbackup::historyUnwritable_settingsHeldButNotKept() {
    // A file where the folder would be: no user, root included, can make the folder.
    QVERIFY(WriteAll(folder(), "not a folder"));
    SettingsHistory history(folder());
    const BackupResult result = KeepBackup(
        history,
        ReadOf(EncodeSettings(FarFromDefaults(), false), false, QStringLiteral("VER 02.001.033")),
        BackupBeforeUploadLabel());
    QVERIFY(!result.kept());
    QVERIFY(result.backup);
    QVERIFY(result.backup->path.isEmpty());
    QCOMPARE(result.error.size(), 1);
    QVERIFY2(result.error.first().startsWith(
                 QStringLiteral("Резервная копия настроек не сохранена (")) &&
                 result.error.first().contains(QDir::toNativeSeparators(folder())),
             qPrintable(result.error.first()));
}

QTEST_GUILESS_MAIN(tst_settingsbackup)
#include "tst_settingsbackup.moc"

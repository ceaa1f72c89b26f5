// What the window knows of the module's settings: a write is read back and checked, every
// entry that differs from the module is marked, and every state the window passes through is
// kept in the history. Through the real main window and the module simulator.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "settings/window/HistoryFormUnit.h"
#include "support/Heartbeat.h"
#include "support/LogRecorder.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/TestTiming.h"
#include "support/WorkerRig.h"
#include "support/window/WindowRig.h"
#include "ui/window/common/AppFont.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// Far from the module's defaults in five entries of the newer generation.
DeviceSettings Edited() {
    DeviceSettings set = DeviceSettings::Defaults();
    set.RBlenKO.choose(4);
    set.RBwaitKO.choose(0);
    set.RBzum.choose(0);
    set.CBhs[0].setIndex(0);
    set.HShCountCB.setIndex(9);
    return set;
}

QList<HistoryEvent> Events(const QList<HistoryEntry>& entries) {
    QList<HistoryEvent> events;
    for (const HistoryEntry& entry : entries) events << entry.event;
    return events;
}

// The settings a history record holds.
DeviceSettings Held(const QString& path) {
    DeviceSettings set = DeviceSettings::Defaults();
    QString port;
    LoadSettings(path, port, set);
    return set;
}

}  // namespace

Q_DECLARE_METATYPE(HistoryEvent)

class tst_module_state : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void verifiedWrite_equal_saysSoInStatusBar();
    void verifiedWrite_moduleKeepsOther_listsEachDifference();
    void changeMarks_followTypingLoadDefaultsAndRead();
    void changeMarks_noneBeforeAnyModule();
    void history_keepsEveryState_newestFirst_loadsBack();
    void history_boundedToNewest();
    void history_unwritable_saidOnceNeverBlocks();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WindowRig> m_rig;
    QString historyFolder() const { return m_dir->filePath(QStringLiteral("history")); }
};

void tst_module_state::initTestCase() {
    // The program's own font, as its start installs it: the marks must show in it.
    InstallAppFont();
}

void tst_module_state::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<WindowRig>();
    m_rig->probe().SetExchangeTiming(kShortTiming);
    m_rig->probe().SetHistory(historyFolder(), SettingsHistory::kDefaultLimit);
}

void tst_module_state::cleanup() {
    m_rig.reset();
    m_dir.reset();
}

void tst_module_state::verifiedWrite_equal_saysSoInStatusBar() {
    SimProcess sim({"--no-pace"});
    QVERIFY(m_rig->connectTo(sim));
    m_rig->window->ShowSettings(Edited());
    QCOMPARE(m_rig->probe().ChangedEntries(), 5);
    const qsizetype before = sim.received().size();

    m_rig->form()->BtnToPCN->trigger();
    QTRY_COMPARE(m_rig->probe().StatusPanel(3)->text().left(30),
                 QStringLiteral("Настройки записаны и проверены"));
    static const QRegularExpression note(
        QStringLiteral("^Настройки записаны и проверены \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY(note.match(m_rig->probe().StatusPanel(3)->text()).hasMatch());
    QCOMPARE(sim.received().mid(before),
             (QStringList{"+r=3", "+h=022", "+p=40003A0", "+p", "+r", "+h"}));
    QVERIFY2(m_rig->prompts.messages.isEmpty(), qPrintable(m_rig->prompts.lastMessage()));
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(!m_rig->probe().StatusPanel(2)->isVisible());
    // What the window shows stays what the user wrote.
    QVERIFY(m_rig->window->CurrentSettings() == Edited());
}

// A module that confirms every line but keeps what it held: the read-back tells.
void tst_module_state::verifiedWrite_moduleKeepsOther_listsEachDifference() {
    SimProcess sim({"--no-pace", "--ignore-writes"});
    QVERIFY(m_rig->connectTo(sim));
    m_rig->window->ShowSettings(Edited());

    m_rig->form()->BtnToPCN->trigger();
    QTRY_COMPARE(m_rig->prompts.messages.size(), 1);
    QCOMPARE(m_rig->prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(m_rig->prompts.lastMessage().split(u'\n'),
             (QStringList{"Считанные настройки отличаются от записанных:",
                          "  Количество Handshake: записано 10, считано 2",
                          "  Длительность тона 1400 Гц: записано 80, считано 100",
                          "  Длительность Kissoff, сек: записано 2,5, считано 1",
                          "  Длительность паузы перед Kissoff, мс: записано 0, считано 100",
                          "  Внутренний зуммер: записано не включать, считано включать"}));
    // The module's values are known now: the five stand marked.
    QCOMPARE(m_rig->probe().ChangedEntries(), 5);
    QCOMPARE(m_rig->probe().StatusPanel(2)->text(), QStringLiteral("Изменено, не записано: 5"));
    QVERIFY(m_rig->window->Thread() != nullptr);
}

void tst_module_state::changeMarks_followTypingLoadDefaultsAndRead() {
    SimProcess sim({"--no-pace"});
    QVERIFY(m_rig->connectTo(sim));
    Ui::TMainForm* f = m_rig->form();
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(!f->GroupBox4->font().bold());
    // How much ink the group's title takes: a bold one takes clearly more.
    const auto titleInk = [f] {
        const QImage group = f->GroupBox4->grab().toImage();
        qint64 ink = 0;
        for (int y = 0; y < f->GroupBox4->fontMetrics().height(); ++y) {
            for (int x = 0; x < group.width(); ++x) ink += 255 - qGray(group.pixel(x, y));
        }
        return ink;
    };
    const qint64 plainInk = titleInk();

    // The user picks another kissoff: its group's caption turns bold (and is drawn so) and
    // says what the module holds; its buttons keep their own font.
    f->RBlenKO3->click();
    QCOMPARE(m_rig->probe().ChangedEntries(), 1);
    QVERIFY(f->GroupBox4->font().bold());
    QVERIFY2(titleInk() > plainInk * 115 / 100,
             qPrintable(QStringLiteral("%1 / %2").arg(titleInk()).arg(plainInk)));
    QVERIFY(!f->RBlenKO3->font().bold());
    QCOMPARE(f->GroupBox4->toolTip(), QStringLiteral("В приборе: 1"));
    QLabel* count = m_rig->probe().StatusPanel(2);
    QCOMPARE(count->text(), QStringLiteral("Изменено, не записано: 1"));
    QVERIFY(count->isVisible());
    QTRY_VERIFY(count->width() >= count->fontMetrics().horizontalAdvance(count->text()));

    // A typed tone length names no item: it differs, and its label says so.
    f->CBhs1->setEditText(QStringLiteral("95"));
    QCOMPARE(m_rig->probe().ChangedEntries(), 2);
    QVERIFY(f->lblHs1->font().bold());
    QCOMPARE(f->CBhs1->toolTip(), QStringLiteral("В приборе: 100"));

    // A loaded file, at once.
    const QString file = m_dir->filePath(QStringLiteral("job.ini"));
    QVERIFY(!SaveSettings(file, QStringLiteral("COM1"), Edited()));
    QVERIFY(m_rig->window->LoadSettingsFile(file));
    QCOMPARE(m_rig->probe().ChangedEntries(), 5);
    QVERIFY(!f->GroupBox3->font().bold());

    // The defaults are what this module holds: nothing differs.
    f->BtnDefSet->trigger();
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(!f->GroupBox4->font().bold());
    QCOMPARE(f->GroupBox4->toolTip(), QString());
    QVERIFY(!m_rig->probe().StatusPanel(2)->isVisible());

    // A read shows the module's values: the marks go.
    m_rig->window->ShowSettings(Edited());
    QCOMPARE(m_rig->probe().ChangedEntries(), 5);
    f->BtnFromPCN->trigger();
    QTRY_COMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(m_rig->settled(5000));
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
}

void tst_module_state::changeMarks_noneBeforeAnyModule() {
    m_rig->window->ShowSettings(Edited());
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(!m_rig->probe().StatusPanel(2)->isVisible());
    QVERIFY(!m_rig->form()->GroupBox4->font().bold());
}

// An installer who connects, changes, writes, loads a file and quits can get every state back.
void tst_module_state::history_keepsEveryState_newestFirst_loadsBack() {
    SimProcess sim({"--no-pace"});
    QVERIFY(m_rig->connectTo(sim));  // read
    m_rig->window->ShowSettings(Edited());
    m_rig->form()->BtnToPCN->trigger();  // write
    QTRY_COMPARE(m_rig->probe().ChangedEntries(), 0);
    QVERIFY(m_rig->settled(5000));
    const QString file = m_dir->filePath(QStringLiteral("job.ini"));
    DeviceSettings loaded = DeviceSettings::Defaults();
    loaded.RBnum.choose(1);
    QVERIFY(!SaveSettings(file, QStringLiteral("COM9"), loaded));
    m_rig->prompts.answerOpen(file);
    m_rig->form()->BtnLoadSet->trigger();  // load
    m_rig->form()->ConnectBtn->trigger();  // the connection's log
    QVERIFY(m_rig->window->close());       // exit

    const QList<HistoryEntry> entries = SettingsHistory(historyFolder()).List();
    QCOMPARE(Events(entries),
             (QList<HistoryEvent>{HistoryEvent::Exit, HistoryEvent::Log, HistoryEvent::Load,
                                  HistoryEvent::Write, HistoryEvent::Read}));
    for (qsizetype i = 1; i < entries.size(); ++i) QVERIFY(entries[i - 1].time >= entries[i].time);
    QCOMPARE(entries.last().port, sim.portName());
    QCOMPARE(entries.last().version, kHealthyVersion);
    QVERIFY(Held(entries[4].path) == DeviceSettings::Defaults());  // what the module held
    QVERIFY(Held(entries[3].path) == Edited());                    // what was written
    QVERIFY(Held(entries[2].path) == loaded);
    QVERIFY(Held(entries[0].path) == loaded);
    // The connection's log, as the pane's "Сохранить" writes it.
    const QByteArray log = ReadAll(entries[1].path);
    QVERIFY(log.contains("#com<<-: +sp\r\n"));
    QVERIFY(log.contains("#com<<-: +rb\r\n"));
    QVERIFY(!log.contains("@com->> >>"));

    // Back in a new window: the written state is chosen from the list and loaded; the marks
    // then show what it would change in a module that holds the defaults.
    QVERIFY(sim.control("par 1020321"));  // the module holds the defaults again
    QVERIFY(sim.control("hs 222"));
    m_rig.reset();  // one set of scripted answers at a time
    m_rig = std::make_unique<WindowRig>();
    m_rig->probe().SetHistory(historyFolder(), SettingsHistory::kDefaultLimit);
    QVERIFY(m_rig->connectTo(sim));
    m_rig->prompts.onDialog("THistoryForm", [](QDialog* dialog) {
        QTreeWidget* list = static_cast<THistoryForm*>(dialog)->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (list->topLevelItem(row)->text(1) == u"Запись в прибор")
                list->setCurrentItem(list->topLevelItem(row));
        }
        return int(QDialog::Accepted);
    });
    m_rig->form()->mnuHistory->trigger();
    QVERIFY(m_rig->window->CurrentSettings() == Edited());
    QCOMPARE(m_rig->probe().ChangedEntries(), 5);
}

void tst_module_state::history_boundedToNewest() {
    constexpr int kLimit = 4;
    m_rig->probe().SetHistory(historyFolder(), kLimit);
    const QString file = m_dir->filePath(QStringLiteral("job.ini"));
    for (int i = 0; i < 7; ++i) {
        DeviceSettings set = DeviceSettings::Defaults();
        set.HShCountCB.setIndex(i);
        QVERIFY(!SaveSettings(file, QStringLiteral("COM%1").arg(i), set));
        m_rig->prompts.answerOpen(file);
        m_rig->form()->BtnLoadSet->trigger();
    }
    const QList<HistoryEntry> entries = SettingsHistory(historyFolder()).List();
    QCOMPARE(entries.size(), kLimit);
    QCOMPARE(QDir(historyFolder()).entryList(QDir::Files).size(), kLimit);
    for (int i = 0; i < kLimit; ++i) {
        QCOMPARE(entries[i].port, QStringLiteral("COM%1").arg(6 - i));
        QCOMPARE(Held(entries[i].path).HShCountCB.index(), 6 - i);
    }
}

void tst_module_state::history_unwritable_saidOnceNeverBlocks() {
    // A file where the folder would be: nothing can be kept there, for root neither.
    const QString blocked = m_dir->filePath(QStringLiteral("plain"));
    QVERIFY(WriteAll(blocked, "x"));
    m_rig->probe().SetHistory(blocked + QStringLiteral("/history"), SettingsHistory::kDefaultLimit);
    const QString file = m_dir->filePath(QStringLiteral("job.ini"));
    QVERIFY(!SaveSettings(file, QStringLiteral("COM4"), Edited()));

    m_rig->prompts.answerOpen(file);
    m_rig->form()->BtnLoadSet->trigger();
    QVERIFY(m_rig->window->CurrentSettings() == Edited());  // the job is done
    QVERIFY2(m_rig->probe().StatusPanel(3)->text().startsWith(
                 QStringLiteral("История настроек не записана")),
             qPrintable(m_rig->probe().StatusPanel(3)->text()));
    QVERIFY(m_rig->prompts.messages.isEmpty());

    m_rig->window->ClearNotice();
    m_rig->prompts.answerOpen(file);
    m_rig->form()->BtnLoadSet->trigger();
    QCOMPARE(m_rig->probe().StatusPanel(3)->text(), QString());  // said once
}

QTEST_MAIN(tst_module_state)
#include "tst_module_state.moc"

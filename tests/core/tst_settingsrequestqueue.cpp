// What the window holds of the module without a window: the queue of the user's reads and
// writes while the worker is busy, and the marks of the entries that differ from what the
// module holds.
#include <QTest>

#include "settings/ChangeMarks.h"
#include "settings/SettingsRequestQueue.h"

namespace {

constexpr quint64 kWorker = 7;
const DeviceStrings kStrings{"3", "1020312", "222"};

}  // namespace

class tst_settingsrequestqueue : public QObject {
    Q_OBJECT

private slots:
    void requests_goInOrderTheWriteFollowedByItsCheckedReadBack();
    void requestsOfAGoneWorker_areDropped();
    void marks_onlyTheHeldGenerationsEntriesThatDiffer();
};

void tst_settingsrequestqueue::requests_goInOrderTheWriteFollowedByItsCheckedReadBack() {
    SettingsRequestQueue queue;
    QVERIFY(!queue.next(kWorker));
    DeviceSettings written = DeviceSettings::Defaults();
    written.RBlenKO.choose(4);
    queue.read(kWorker);
    queue.write(kWorker, kStrings, {written, true});
    QVERIFY(queue.pending());
    QVERIFY(queue.writeWaiting());

    // The read first: its result is shown, nothing is checked against it.
    std::optional<WorkerCommand> next = queue.next(kWorker);
    QVERIFY(next);
    QCOMPARE(next->code, int(cmdReadSettings));
    QVERIFY(queue.writeWaiting());
    QVERIFY(!queue.takeCheck());

    // The write, its strings with it in one value.
    next = queue.next(kWorker);
    QVERIFY(next);
    QCOMPARE(next->code, int(cmdWriteSettings));
    QCOMPARE(next->strings, kStrings);
    QVERIFY(!queue.writeWaiting());
    QVERIFY(!queue.takeCheck());

    // Its read-back, checked against what was written, once.
    next = queue.next(kWorker);
    QVERIFY(next);
    QCOMPARE(next->code, int(cmdReadSettings));
    const std::optional<SettingsRequestQueue::WriteCheck> check = queue.takeCheck();
    QVERIFY(check);
    QVERIFY(check->written == written);
    QVERIFY(check->verBef33);
    QVERIFY(!queue.takeCheck());
    QVERIFY(!queue.pending());
    QVERIFY(!queue.next(kWorker));
}

void tst_settingsrequestqueue::requestsOfAGoneWorker_areDropped() {
    SettingsRequestQueue queue;
    queue.write(kWorker, kStrings, {DeviceSettings::Defaults(), false});
    QVERIFY(queue.next(kWorker));  // the write; its read-back still waits
    // Another worker now: nothing made for the last one reaches it.
    QVERIFY(!queue.next(kWorker + 1));
    QVERIFY(!queue.pending());
    QVERIFY(!queue.takeCheck());

    queue.read(kWorker);
    queue.clear();
    QVERIFY(!queue.pending());
    QVERIFY(!queue.next(kWorker));
}

void tst_settingsrequestqueue::marks_onlyTheHeldGenerationsEntriesThatDiffer() {
    ChangeMarks marks;
    DeviceSettings shown = DeviceSettings::Defaults();
    shown.RBlenKO.choose(4);
    shown.RBlenHS.choose(0);  // older firmware's only
    // Nothing read from a module yet: nothing differs from it.
    QCOMPARE(marks.of(shown).changed, 0);

    marks.setHeld(DeviceSettings::Defaults(), false);
    ChangeMarks::Marks newer = marks.of(shown);
    QCOMPARE(newer.changed, 1);
    QCOMPARE(newer.held[std::size_t(EntryId::RBlenKO)], QStringLiteral("1"));
    QCOMPARE(newer.held[std::size_t(EntryId::RBlenHS)], QString());
    QCOMPARE(newer.held[std::size_t(EntryId::SpeedCB)], QString());

    marks.setHeld(DeviceSettings::Defaults(), true);
    const ChangeMarks::Marks older = marks.of(shown);
    QCOMPARE(older.changed, 2);
    QCOMPARE(older.held[std::size_t(EntryId::RBlenHS)], QStringLiteral("100"));
    QCOMPARE(marks.of(DeviceSettings::Defaults()).changed, 0);
}

QTEST_GUILESS_MAIN(tst_settingsrequestqueue)
#include "tst_settingsrequestqueue.moc"

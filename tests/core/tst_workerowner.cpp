// The owner of a worker against the module simulator: what it hands on and what it drops,
// when it says a command has ended, and its release; several owners at once, each with its
// own worker, as a bench of modules will hold them.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "device/WorkerOwner.h"
#include "support/LogRecorder.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "support/WorkerRig.h"

namespace {

QList<int> CodesOf(const QSignalSpy& spy) {
    QList<int> codes;
    for (const QList<QVariant>& call : spy) codes << call.at(0).value<DeviceNotice>().code;
    return codes;
}

}  // namespace

class tst_workerowner : public QObject {
    Q_OBJECT

private slots:
    void open_installsLogBeforeHandingOnAndCarriesResults();
    void commandEnded_onlyOnceTheLastCommandGivenHasEnded();
    void released_dropsLateNotificationsButPassesUnknownOnes();
    void severalOwners_eachSeesOnlyItsOwnWorker();
};

void tst_workerowner::open_installsLogBeforeHandingOnAndCarriesResults() {
    SimProcess sim({"--no-pace", "--par", "0123", "--hs", "456"});
    QVERIFY(sim.start());
    WorkerOwner owner;
    owner.setTiming(kShortTiming);
    QList<QString> marks;
    owner.setLog([&marks](TCOMThread*, const QString&, const QString& mark) { marks << mark; });
    QSignalSpy notified(&owner, &WorkerOwner::notified);
    QSignalSpy ended(&owner, &WorkerOwner::commandEnded);
    owner.start(sim.portName(), 19200);
    QVERIFY(!owner.idle());
    QVERIFY(ended.wait(kCommandMs));
    QCOMPARE(CodesOf(notified), QList<int>{ntPortOpened});
    QVERIFY(owner.idle());

    // The first exchanging command is logged whole: the receiver was in place before it.
    owner.give(WorkerCommand::readSettings());
    QVERIFY(!owner.idle());
    QVERIFY(ended.wait(kCommandMs));
    QCOMPARE(CodesOf(notified), (QList<int>{ntPortOpened, ntSettingsRead}));
    QCOMPARE(marks.first(), QString::fromLatin1(kMarkSeparator));
    const DeviceNotice read = notified.last().at(0).value<DeviceNotice>();
    QCOMPARE(read.strings, (DeviceStrings{"3", "0123", "456"}));
    QCOMPARE(read.port, sim.portName());
    QCOMPARE(owner.lastNotice().strings, read.strings);
    owner.release();
}

// A command given while another runs takes the slot; the owner is idle only once that one has
// ended too, so whoever waits for it never gives a third into a busy slot.
void tst_workerowner::commandEnded_onlyOnceTheLastCommandGivenHasEnded() {
    SimProcess sim({"--no-pace", "--delay", "300"});
    QVERIFY(sim.start());
    WorkerOwner owner;
    owner.setTiming(kShortTiming);
    QSignalSpy notified(&owner, &WorkerOwner::notified);
    QSignalSpy ended(&owner, &WorkerOwner::commandEnded);
    owner.start(sim.portName(), 19200);
    QVERIFY(ended.wait(kCommandMs));
    ended.clear();

    owner.give(WorkerCommand::readVersion());
    QTRY_COMPARE(owner.worker()->Command(), 0);
    owner.give(WorkerCommand::readSettings());
    // Taken once the version's read has ended and told so.
    QTRY_COMPARE_WITH_TIMEOUT(owner.worker()->Command(), 0, kCommandMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(CodesOf(notified), (QList<int>{ntPortOpened, ntVersionRead}));
    QVERIFY(ended.isEmpty());
    QVERIFY(!owner.idle());
    QVERIFY(ended.wait(kCommandMs));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(CodesOf(notified), (QList<int>{ntPortOpened, ntVersionRead, ntSettingsRead}));
    QVERIFY(owner.idle());
    owner.release();
}

void tst_workerowner::released_dropsLateNotificationsButPassesUnknownOnes() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    WorkerOwner owner;
    owner.setTiming(kShortTiming);
    QSignalSpy notified(&owner, &WorkerOwner::notified);
    QSignalSpy released(&owner, &WorkerOwner::released);
    owner.start(sim.portName(), 19200);
    QVERIFY(notified.wait(kCommandMs));
    const quint64 first = owner.worker()->Serial();

    owner.release();
    QCOMPARE(released.size(), 1);
    QCOMPARE(owner.worker(), nullptr);
    QVERIFY(!owner.idle());
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    owner.release();
    QCOMPARE(released.size(), 1);

    // A notification of the released worker, queued behind a second worker's start.
    owner.start(sim.portName(), 19200);
    QVERIFY(notified.wait(kCommandMs));
    QVERIFY(PostDeviceEvent(owner.handle(), ntExchangeError, first));
    QVERIFY(PostDeviceEvent(owner.handle(), ntPortFailed));
    QTRY_COMPARE(CodesOf(notified).size(), 3);
    QCOMPARE(CodesOf(notified), (QList<int>{ntPortOpened, ntPortOpened, ntPortFailed}));
    QCOMPARE(owner.lastNotice().source, owner.worker()->Serial());
    owner.release();
    QCOMPARE(released.size(), 2);
}

void tst_workerowner::severalOwners_eachSeesOnlyItsOwnWorker() {
    constexpr int kOwners = 3;
    std::vector<std::unique_ptr<SimProcess>> sims;
    std::vector<std::unique_ptr<WorkerOwner>> owners;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = 0; i < kOwners; ++i) {
        const QString version = QStringLiteral("VER 02.001.03%1").arg(i);
        sims.push_back(
            std::make_unique<SimProcess>(QStringList{"--no-pace", "--version", version}));
        QVERIFY(sims.back()->start());
        owners.push_back(std::make_unique<WorkerOwner>());
        owners.back()->setTiming(kShortTiming);
        spies.push_back(std::make_unique<QSignalSpy>(owners.back().get(), &WorkerOwner::notified));
    }
    for (int i = 0; i < kOwners; ++i) owners[i]->start(sims[i]->portName(), 19200);
    for (int i = 0; i < kOwners; ++i)
        QVERIFY(QTest::qWaitFor([&] { return owners[i]->idle(); }, kCommandMs));
    // All at once: every worker runs its read while the others run theirs.
    for (auto& owner : owners) owner->give(WorkerCommand::readVersion());
    for (int i = 0; i < kOwners; ++i)
        QVERIFY(QTest::qWaitFor([&] { return owners[i]->idle(); }, kCommandMs));
    for (int i = 0; i < kOwners; ++i) {
        QCOMPARE(CodesOf(*spies[i]), (QList<int>{ntPortOpened, ntVersionRead}));
        const DeviceNotice version = spies[i]->last().at(0).value<DeviceNotice>();
        QCOMPARE(version.version, QStringLiteral("VER 02.001.03%1").arg(i));
        QCOMPARE(version.source, owners[i]->worker()->Serial());
        QCOMPARE(sims[i]->received(), (QStringList{"+sp", "+v"}));
    }
    for (auto& owner : owners) owner->release();
}

QTEST_GUILESS_MAIN(tst_workerowner)
#include "tst_workerowner.moc"

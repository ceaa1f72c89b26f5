// Answers that come after their wait has run out, on one send of a line or on every one, and
// refusals: each answer goes to the line it answers, so no line succeeds on another's answer.
// Through the real worker, the upload sequence the window and the command-line tool share,
// and the module simulator on a pseudo-terminal.
#include <QMap>
#include <QTest>

#include "firmware/FirmwareBlocks.h"
#include "support/TestFiles.h"
#include "support/WorkerRig.h"

namespace {

// Late by more than the worker's wait: the answer to each send comes while the next one waits.
const QString kBeyondWait = QString::number(kShortTiming.replyMs * 3 / 2);

// How each case is run through the worker.
enum class Job { Upload, Read, Write };

// What a write sends, for the module to hold.
const QString kWrittenPar = QStringLiteral("4321");
const QString kWrittenHs = QStringLiteral("789");

}  // namespace

Q_DECLARE_METATYPE(Job)

class tst_fault_worker_matching : public QObject {
    Q_OBJECT

private slots:
    void lateAndRefusedAnswers_neverTakenForAnotherLine_data();
    void lateAndRefusedAnswers_neverTakenForAnotherLine();
    void bootloader_anAnswerOwedToAnEarlierLineIsNoAnswerToIt();
};

void tst_fault_worker_matching::lateAndRefusedAnswers_neverTakenForAnotherLine_data() {
    QTest::addColumn<QStringList>("faults");  // the simulator's options
    QTest::addColumn<Job>("job");
    QTest::addColumn<bool>("succeeds");
    // Lines that go out a known number of times: "prefix=count".
    QTest::addColumn<QStringList>("sends");
    // A line refused: its repeats still go a whole wait apart.
    QTest::addColumn<QString>("refused");

    // Block 285, the last before block 0, starts "+W0474:". Its first answer comes while its
    // repeat waits and is its own; the repeat's comes while block 0 waits, and is not block 0's.
    QTest::newRow("block 285 late on every send, block 0 refused")
        << QStringList{"--late-line", "+W0474: " + kBeyondWait + " every", "--reject-line",
                       "+W0000:"}
        << Job::Upload << false
        << QStringList{"+W0474:=2", QStringLiteral("+W0000:=%1").arg(kShortTiming.attempts)}
        << "+W0000:";
    QTest::newRow("block 285 late once")
        << QStringList{"--late-line", "+W0474: " + kBeyondWait} << Job::Upload << true
        << QStringList{"+W0474:=2", "+W0000:=1"} << "";
    QTest::newRow("block 1 refused once, then taken")
        << QStringList{"--reject-line", "+W0004: 1"} << Job::Upload << true
        << QStringList{"+W0004:=2", "+W0000:=1"} << "+W0004:";
    QTest::newRow("+r late on every send")
        << QStringList{"--late-line", "+r " + kBeyondWait + " every"} << Job::Read << true
        << QStringList{"+p=1", "+r=2"} << "";
    QTest::newRow("+r refused once, then answered")
        << QStringList{"--reject-line", "+r 1"} << Job::Read << true
        << QStringList{"+p=1", "+r=2", "+h=1"} << "+r";
    QTest::newRow("+r= late on every send, +p= refused")
        << QStringList{"--late-line", "+r= " + kBeyondWait + " every", "--reject-line", "+p="}
        << Job::Write << false
        << QStringList{"+r==2", QStringLiteral("+p==%1").arg(kShortTiming.attempts)} << "+p=";
}

void tst_fault_worker_matching::lateAndRefusedAnswers_neverTakenForAnotherLine() {
    QFETCH(QStringList, faults);
    QFETCH(Job, job);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, sends);
    QFETCH(QString, refused);
    WorkerRig rig;
    QVERIFY(rig.open(QStringList{"--no-pace", "--par", "1020031", "--hs", "456"} + faults));
    TCOMThread& worker = *rig.worker;
    worker.setVerBef33(false);

    switch (job) {
        case Job::Upload: {
            const FwPreparation image = PrepareFirmware(FirmwareImageName(true));
            QCOMPARE(image.fwError, kFwPrepared);
            const int result = rig.runUpload(image.lines);
            QCOMPARE(result, int(succeeds ? UploadSequence::Ok : UploadSequence::BlockFailed));
            // The module holds the image only after an upload that says so.
            QCOMPARE(rig.sim->image() == EmbeddedImage(QStringLiteral("FirmwareRus")), succeeds);
            break;
        }
        case Job::Read:
            QVERIFY(rig.run(cmdReadSettings, 3 * FailingTransactionMs(rig.timing)));
            QCOMPARE(rig.owner.codes().last(), int(succeeds ? ntSettingsRead : ntExchangeError));
            break;
        case Job::Write:
            QVERIFY(rig.run(WorkerCommand::writeSettings({"3", kWrittenPar, kWrittenHs}),
                            3 * FailingTransactionMs(rig.timing)));
            // A write that succeeds posts nothing.
            QCOMPARE(rig.owner.codes().last(), int(succeeds ? ntPortOpened : ntExchangeError));
            break;
    }
    QCOMPARE(SendCountsDiffer(rig.sim->received(), sends), QString());
    if (!refused.isEmpty()) {
        QList<qint64> at;
        for (const SimProcess::Line& line : rig.sim->transcript())
            if (line.bytes.startsWith(refused.toLatin1())) at << line.ms;
        // The transcript's times are when the lines arrived, give or take a scheduling delay.
        for (qsizetype i = 1; i < at.size(); ++i)
            QVERIFY2(at[i] - at[i - 1] >= rig.timing.replyMs - 50,
                     qPrintable(QStringLiteral("%1 ms").arg(at[i] - at[i - 1])));
    }
    if (job == Job::Upload) return;

    // What the worker holds is what the module holds; the next command gets its own answers.
    const QMap<QString, QString> state = rig.sim->state();
    if (job == Job::Read) {
        QCOMPARE(worker.StrPar(), state.value("par"));
        QCOMPARE(worker.StrCom(), state.value("com"));
        QCOMPARE(worker.StrHS(), state.value("hs"));
    } else {
        QCOMPARE(state.value("hs"), kWrittenHs);
        QCOMPARE(state.value("par") == kWrittenPar, succeeds);
    }
    QVERIFY(rig.run(cmdReadVersion, 3 * FailingTransactionMs(rig.timing)));
    QCOMPARE(rig.owner.codes().last(), int(ntVersionRead));
    QCOMPARE(worker.DevVer(), kHealthyVersion);
}

// "+BL" takes any byte for an answer, but not one of an answer an earlier line is still owed:
// the version's repeat is answered while "+BL" waits, and the module never answers "+BL".
void tst_fault_worker_matching::bootloader_anAnswerOwedToAnEarlierLineIsNoAnswerToIt() {
    WorkerRig rig;
    // Long enough for the owed answer to come while "+BL" waits.
    rig.timing.bootMs = 2 * rig.timing.replyMs;
    QVERIFY(rig.open({"--no-pace", "--bl-silent", "--late-line", "+v " + kBeyondWait + " every"}));
    rig.worker->setCommand(cmdReadVersion);
    QVERIFY(rig.owner.waitFor(ntVersionRead, FailingTransactionMs(rig.timing)));
    QCOMPARE(rig.worker->DevVer(), kHealthyVersion);
    rig.log.take();
    rig.worker->setCommand(cmdBootloader);
    QVERIFY(rig.idle(rig.timing.bootMs + kSlackMs));

    QCOMPARE(rig.upload.codes(), QList<int>{ntBootFailed});
    QCOMPARE(rig.sim->received().mid(3), QStringList{"+BL"});
    const QList<LogEntry> late = rig.log.withMark(kMarkStale);
    QCOMPARE(late.size(), 1);
    QVERIFY2(late.first().text.contains(kHealthyVersion), qPrintable(late.first().text));
    QCOMPARE(rig.log.withMark(kMarkTimeout), QList<LogEntry>{(LogEntry{kMarkTimeout, ""})});
}

QTEST_GUILESS_MAIN(tst_fault_worker_matching)
#include "tst_fault_worker_matching.moc"

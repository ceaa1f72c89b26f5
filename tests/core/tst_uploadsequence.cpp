// The upload's state machine as plain code: commands, progress and results for every answer;
// and the recovery's, whose check decides whether the upload runs at all.
#include <QTest>

#include "device/COMThreadUnit.h"
#include "firmware/RecoverySequence.h"
#include "firmware/UploadFigures.h"
#include "firmware/UploadReport.h"
#include "firmware/UploadSequence.h"

// Plays the worker by hand against the upload and recovery state machines: each step names a
// command, the test answers with a notification code, and the answer yields the next step, so
// neither a port nor a thread is needed. Run records the steps themselves, while Driven returns
// the sequence, whose state feeds the checks of written blocks, the failed block and the failure
// texts. A step with command 0 sends nothing: it ends a run, but it is also the reply to a code
// that was ignored, and only its finished flag tells the two apart. Tables of rows hold the
// expected order, results and wording.
Q_DECLARE_METATYPE(UploadSequence::Bootloader)

namespace {

// "BL", "BE", "W<block>" for a step's command; empty for none.
QString Name(const UploadSequence::Step& step) {
    // The names are compact so that a whole upload reads as a list of strings, and a mismatch in
    // QCOMPARE shows the command by name.
    switch (step.command) {
        case cmdBootloader:
            return QStringLiteral("BL");
        case cmdErase:
            return QStringLiteral("BE");
        case cmdWriteBlock:
            return QStringLiteral("W%1").arg(step.block);
        case cmdReadVersion:
            return QStringLiteral("sp,v");
        // The empty name lets a row write "" for "no further command", as the last row of the
        // stray codes does.
        case 0:
            return {};
        // A command nobody expected keeps its number in the name, so the failed comparison shows
        // which one came.
        default:
            return QStringLiteral("?%1").arg(step.command);
    }
}

// Gives the notification a worker sends when the command went well. Everything but the bootloader
// and erase commands falls to the block code, so it is meant for a command really in flight, not
// for 0.
int SuccessOf(int command) {
    switch (command) {
        case cmdBootloader:
            return ntBootOk;
        case cmdErase:
            return ntEraseOk;
        default:
            return ntBlockOk;
    }
}

// The counterpart of SuccessOf, with the same fallback to the block code. The two must cover the
// same commands, since Run and Driven pick one or the other for the same step.
int FailureOf(int command) {
    switch (command) {
        case cmdBootloader:
            return ntBootFailed;
        case cmdErase:
            return ntEraseFailed;
        default:
            return ntBlockFailed;
    }
}

// What Run saw on the way. The commands and writing lists have one entry per command, positions
// and maximums one per block only: an upload of 3 blocks gives 5 entries in the first two and 3 in
// the others.
struct Trace {
    QStringList commands;
    QList<int> positions;  // at each block handed over
    QList<int> maximums;
    QList<bool> writing;
    bool finished = false;
    int result = -1;
};

// Answers each command as a worker would: with its success code, except the failAt-th
// command given (counted from 0), which gets its failure code.
Trace Run(int blockCount, int failAt = -1) {
    UploadSequence sequence(blockCount);
    Trace trace;
    UploadSequence::Step step = sequence.start();
    while (step.command != 0) {
        // Taken before the command is appended, so it is that command's own number from 0: "BL" is
        // 0, "BE" is 1 and the first block is 2.
        const int index = static_cast<int>(trace.commands.size());
        trace.commands << Name(step);
        if (step.command == cmdWriteBlock) {
            trace.positions << step.position;
            trace.maximums << step.maximum;
        }
        trace.writing << step.writing;
        // With the default failAt of -1 no index matches and each answer is a success.
        step = sequence.onNotification(index == failAt ? FailureOf(step.command)
                                                       : SuccessOf(step.command));
        // A sequence that kept giving commands would otherwise hang the test. The longest upload
        // here, 286 blocks, takes 288 commands, well below the limit.
        if (trace.commands.size() > 1000) break;
    }
    // The outcome is read from the last step, the one that came without a command. After the break
    // above that step still has a command, so the trace shows whatever it says of its end.
    trace.finished = step.finished;
    trace.result = step.result;
    return trace;
}

// The sequence after answering every command with success, but the failAt-th (counted from 0),
// which gets its failure; or, with stopAfter, left running after that many commands.
UploadSequence Driven(int blockCount, int failAt = -1, int stopAfter = -1) {
    // Repeats the loop of Run without recording, because the checks of written(), failedBlock()
    // and bootloader() need the sequence itself and Run's goes out of scope.
    UploadSequence sequence(blockCount);
    UploadSequence::Step step = sequence.start();
    // The stop is tested before the answer, so stopAfter counts answered commands and the next one
    // stays in flight: with 12, "BL", "BE" and ten blocks are confirmed and block 11 is still
    // waiting. The default of -1 does not match any index.
    for (int index = 0; step.command != 0 && index != stopAfter && index < 1000; ++index)
        step = sequence.onNotification(index == failAt ? FailureOf(step.command)
                                                       : SuccessOf(step.command));
    return sequence;
}

}  // namespace

// Each test builds its own sequences and the class keeps no members, so the tests do not depend on
// the order in which they run.
class tst_uploadsequence : public QObject {
    Q_OBJECT

private slots:
    // QTest finds a table by its name, the test's own with "_data" added, and runs the test once
    // per row. Renaming one slot of a pair without the other would leave the test without its
    // rows.
    void fullUpload_ordersBlocksWithZeroLast_data();
    void fullUpload_ordersBlocksWithZeroLast();
    void fullUpload_ofEitherImage_givesPositionsOneThreeToN();
    void failure_endsAtOnceWithItsResult_data();
    void failure_endsAtOnceWithItsResult();
    void failureDetails_blockBootloaderAndWayBack_data();
    void failureDetails_blockBootloaderAndWayBack();
    void wayBack_commandAndBlockLines();
    void figures_blocksPerCentAndTimeLeft_data();
    void figures_blocksPerCentAndTimeLeft();
    void strayCodes_changeNothing_data();
    void strayCodes_changeNothing();
    void emptyList_givesNoCommand();
    void progress_staysEmptyUntilErased();
    void recovery_checkDecidesWhetherTheUploadRuns_data();
    void recovery_checkDecidesWhetherTheUploadRuns();
};

void tst_uploadsequence::fullUpload_ordersBlocksWithZeroLast_data() {
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QList<int>>("positions");

    QTest::newRow("one block: block 0 straight after the erase")
        << 1 << QStringList{"BL", "BE", "W0"} << QList<int>{1};
    // Block 0 is handed over without changing the bar.
    QTest::newRow("two blocks") << 2 << QStringList{"BL", "BE", "W1", "W0"} << QList<int>{1, 1};
    // The bar starts at 1 with block 1 and goes to 3 with block 2: position 2 is skipped. Block 0
    // then leaves it at 3.
    QTest::newRow("three blocks") << 3 << QStringList{"BL", "BE", "W1", "W2", "W0"}
                                  << QList<int>{1, 3, 3};
    // From block 2 on the position is the block's number plus one: 3, 4 and 5 for blocks 2 to 4,
    // and again 5 for block 0.
    QTest::newRow("five blocks") << 5 << QStringList{"BL", "BE", "W1", "W2", "W3", "W4", "W0"}
                                 << QList<int>{1, 3, 4, 5, 5};
}

void tst_uploadsequence::fullUpload_ordersBlocksWithZeroLast() {
    // QFETCH looks a column up by the variable's name and checks its type, so both must match the
    // addColumn calls of the table.
    QFETCH(int, blocks);
    QFETCH(QStringList, commands);
    QFETCH(QList<int>, positions);

    const Trace trace = Run(blocks);
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.positions, positions);
    // Each block step must carry the full block count as its maximum; for three blocks the
    // expected list is 3, 3, 3.
    QCOMPARE(trace.maximums, QList<int>(positions.size(), blocks));
    QVERIFY(trace.finished);
    QCOMPARE(trace.result, int(UploadSequence::Ok));
    // The label changes once, when the first block goes out.
    QList<bool> writing(commands.size(), false);
    // Index 2 is the first block, after "BL" and "BE". Even the one-block row has three commands,
    // so the index exists in each row.
    writing[2] = true;
    QCOMPARE(trace.writing, writing);
}

void tst_uploadsequence::fullUpload_ofEitherImage_givesPositionsOneThreeToN() {
    // The same rules at a realistic length, with the expected lists built by loops because a row
    // could not hold them.
    const Trace trace = Run(286);
    QStringList commands{"BL", "BE"};
    QList<int> positions{1};
    for (int k = 1; k <= 285; ++k) commands << QStringLiteral("W%1").arg(k);
    // Starts at 2 because block 1 already put 1 in the list. The loop adds 3 to 286, which is 284
    // values; with the first and the one for block 0 that makes 286.
    for (int k = 2; k <= 285; ++k) positions << k + 1;
    commands << QStringLiteral("W0");
    positions << 286;
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.positions, positions);
    // Already implied by the comparison above, but it states the skipped position as a rule of its
    // own.
    QVERIFY(!trace.positions.contains(2));
    // The first number is the count of entries, the second their value.
    QCOMPARE(trace.maximums, QList<int>(286, 286));
    QCOMPARE(trace.result, int(UploadSequence::Ok));
    const UploadSequence sequence = Driven(286);
    QCOMPARE(sequence.written(), 286);
    // -1 means that no block failed; 0 could not serve for that, since block 0 is a real block and
    // can be refused.
    QCOMPARE(sequence.failedBlock(), -1);
    QCOMPARE(sequence.bootloader(), UploadSequence::Bootloader::No);
}

void tst_uploadsequence::failure_endsAtOnceWithItsResult_data() {
    QTest::addColumn<int>("blocks");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<int>("result");
    // Where it stands then: the block that failed (-1: none), the blocks written, whether the
    // module is in its bootloader.
    QTest::addColumn<int>("failedBlock");
    QTest::addColumn<int>("written");
    // A column of this enum works only because the type is declared to Qt's metatype system at the
    // top.
    QTest::addColumn<UploadSequence::Bootloader>("bootloader");

    // Maybe is expected when either of the first two commands fails, Yes once the erase was
    // confirmed and a block fails.
    const auto maybe = UploadSequence::Bootloader::Maybe;
    const auto yes = UploadSequence::Bootloader::Yes;
    QTest::newRow("bootloader: no erase")
        << 286 << 0 << QStringList{"BL"} << int(UploadSequence::BootFailed) << -1 << 0 << maybe;
    QTest::newRow("erase") << 286 << 1 << QStringList{"BL", "BE"}
                           << int(UploadSequence::EraseFailed) << -1 << 0 << maybe;
    QTest::newRow("block 1") << 3 << 2 << QStringList{"BL", "BE", "W1"}
                             << int(UploadSequence::BlockFailed) << 1 << 0 << yes;
    // Commands 0 to 4 are "BL", "BE", "W1", "W2" and "W3", so failing number 4 refuses block 3
    // with two blocks written. Block 0 must not be tried after that.
    QTest::newRow("a middle block: block 0 never written")
        << 5 << 4 << QStringList{"BL", "BE", "W1", "W2", "W3"} << int(UploadSequence::BlockFailed)
        << 3 << 2 << yes;
    // Also command 4, but with three blocks that is block 0, the last to go out: the failed block
    // is 0 while two are written.
    QTest::newRow("block 0 of many") << 3 << 4 << QStringList{"BL", "BE", "W1", "W2", "W0"}
                                     << int(UploadSequence::BlockFailed) << 0 << 2 << yes;
    QTest::newRow("block 0 of one") << 1 << 2 << QStringList{"BL", "BE", "W0"}
                                    << int(UploadSequence::BlockFailed) << 0 << 0 << yes;
}

void tst_uploadsequence::failure_endsAtOnceWithItsResult() {
    QFETCH(int, blocks);
    QFETCH(int, failAt);
    QFETCH(QStringList, commands);
    QFETCH(int, result);

    QFETCH(int, failedBlock);
    QFETCH(int, written);
    QFETCH(UploadSequence::Bootloader, bootloader);

    // The row is played twice with the same arguments: Run shows what was sent and how it ended,
    // Driven where the sequence stands afterwards.
    const Trace trace = Run(blocks, failAt);
    QCOMPARE(trace.commands, commands);
    QVERIFY(trace.finished);
    QCOMPARE(trace.result, result);
    const UploadSequence sequence = Driven(blocks, failAt);
    QCOMPARE(sequence.failedBlock(), failedBlock);
    QCOMPARE(sequence.written(), written);
    QCOMPARE(sequence.bootloader(), bootloader);
}

void tst_uploadsequence::failureDetails_blockBootloaderAndWayBack_data() {
    QTest::addColumn<int>("failAt");     // as Driven takes them, on 286 blocks
    QTest::addColumn<int>("stopAfter");  //
    QTest::addColumn<QStringList>("details");

    // A short marker instead of a real command. Both lines that give the way back must end with
    // it, because the test removes them by that ending.
    const QString way = QStringLiteral("WAY");
    const QString left = QStringLiteral(
        "Прибор остался в режиме загрузчика: прошивка стёрта и записана не до конца, и после "
        "перезапуска он будет ждать новую.");
    // Goes with a confirmed erase, when new firmware has to be written in any case; the line after
    // it is for the earlier stages, where the module may still run its own.
    const QString finish = QStringLiteral("Чтобы закончить прошивку: WAY");
    const QString ifSilent = QStringLiteral("Если прибор не отвечает своей прошивкой: WAY");
    QTest::newRow("completed") << -1 << -1 << QStringList{};
    QTest::newRow("bootloader not confirmed")
        << 0 << -1
        << QStringList{
               "Прибор, возможно, перешёл в режим загрузчика: команда +BL могла до него "
               "дойти.",
               ifSilent};
    QTest::newRow("erase failed")
        << 1 << -1
        << QStringList{"Прибор перешёл в режим загрузчика; стёрта ли прошивка, неизвестно.",
                       ifSilent};
    // Only "+BL" was answered and the erase is in flight. The outcome of the erase is as unknown
    // as after its failure, so the lines are the same.
    QTest::newRow("stopped before the erase was confirmed")
        << -1 << 1
        << QStringList{"Прибор перешёл в режим загрузчика; стёрта ли прошивка, неизвестно.",
                       ifSilent};
    // Commands 0 and 1 are "+BL" and "+BE"; command 2 + k is the k-th block, block k + 1.
    QTest::newRow("block 17 refused")
        << 2 + 16 << -1
        << QStringList{"Не записан блок 17 (+W0044); записано блоков: 16 из 286.", left, finish};
    // Command 287 is the last of the 288, which is block 0: all the other 285 blocks are written
    // by then.
    QTest::newRow("block 0 refused")
        << 2 + 285 << -1
        << QStringList{"Не записан блок 0 (+W0000); записано блоков: 285 из 286.", left, finish};
    // Twelve answers are the bootloader, the erase and ten blocks. Nothing was refused, so the
    // text names no failed block and says instead that block 0 is missing.
    QTest::newRow("stopped among the blocks")
        << -1 << 2 + 10
        << QStringList{"Записано блоков: 10 из 286; блок 0 не записан.", left, finish};
}

void tst_uploadsequence::failureDetails_blockBootloaderAndWayBack() {
    QFETCH(int, failAt);
    QFETCH(int, stopAfter);
    QFETCH(QStringList, details);

    const UploadSequence sequence = Driven(286, failAt, stopAfter);
    QCOMPARE(UploadFailureDetails(sequence, QStringLiteral("WAY")), details);
    // Without a way to give, the rest stays.
    QStringList withoutWay = details;
    // For the completed upload the list is empty before and after, so that row expects no lines
    // with or without a way.
    withoutWay.removeIf([](const QString& line) { return line.endsWith(u"WAY"); });
    QCOMPARE(UploadFailureDetails(sequence, QString()), withoutWay);
}

void tst_uploadsequence::wayBack_commandAndBlockLines() {
    QCOMPARE(RecoveryCommand(QStringLiteral("ttyUSB0"), QStringLiteral("en")),
             QStringLiteral("ulvarn-cli flash --recover --port ttyUSB0 --lang en"));
    // Without a language the command shows both choices, for the user to pick one.
    QCOMPARE(RecoveryCommand(QStringLiteral("COM3")),
             QStringLiteral("ulvarn-cli flash --recover --port COM3 --lang ru|en"));
    // The number after "+W" is four times the block's, in hexadecimal with at least four digits:
    // 285 * 4 = 1140 = 0x474.
    QCOMPARE(BlockLineStart(1), QStringLiteral("+W0004"));
    QCOMPARE(BlockLineStart(285), QStringLiteral("+W0474"));
    // 16384 * 4 = 65536 = 0x10000 needs a fifth digit: the width is a minimum and nothing is cut
    // off.
    QCOMPARE(BlockLineStart(16384), QStringLiteral("+W10000"));
    // Before its start nothing went out: nothing to tell.
    QCOMPARE(UploadFailureDetails(UploadSequence(286), QStringLiteral("WAY")), QStringList());
}

// The figures as the upload's steps move them, with the clock of each step: the pace of the
// blocks written so far gives the time left, rounded up to a second.
void tst_uploadsequence::figures_blocksPerCentAndTimeLeft_data() {
    QTest::addColumn<int>("confirmed");   // blocks answered after the erase
    QTest::addColumn<qint64>("spentMs");  // from the first block's hand-over to the last answer
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("compact");

    // With no block confirmed there is no pace yet, so neither form gives a time left.
    QTest::newRow("first block on its way") << 0 << qint64(0) << "Записано блоков: 0 из 286 · 0%"
                                            << "0/286 0%";
    // 276 blocks remain at 80 ms each, 22080 ms, which rounds up to 23 s. The per cent is rounded
    // down: 10 of 286 is 3.49.
    QTest::newRow("ten blocks, 80 ms each: 22.08 s left")
        << 10 << qint64(800) << "Записано блоков: 10 из 286 · 3% · осталось ~0:23"
        << "10/286 3% ~0:23";
    // 71500 ms for 143 blocks is 500 ms each; the other 143 need 71.5 s, rounded up to 72 s and
    // shown as 1:12.
    QTest::newRow("half, over a minute left")
        << 143 << qint64(71500) << "Записано блоков: 143 из 286 · 50% · осталось ~1:12"
        << "143/286 50% ~1:12";
    // 285 of 286 is 99.65 per cent, and rounding down keeps 100 for the finished upload. The one
    // block left needs 100 ms, which still shows as a full second.
    QTest::newRow("all but block 0: 99, not 100")
        << 285 << qint64(28500) << "Записано блоков: 285 из 286 · 99% · осталось ~0:01"
        << "285/286 99% ~0:01";
    // At the end the long text drops the time left, while the compact one keeps it as zero.
    QTest::newRow("all written") << 286 << qint64(28600) << "Записано блоков: 286 из 286 · 100%"
                                 << "286/286 100% ~0:00";
}

void tst_uploadsequence::figures_blocksPerCentAndTimeLeft() {
    QFETCH(int, confirmed);
    QFETCH(qint64, spentMs);
    QFETCH(QString, text);
    QFETCH(QString, compact);

    // If the pace were counted from clock 0 instead of this moment, ten blocks in 800 ms would
    // look like 580 ms each and the time left like 2:41 instead of 0:23.
    constexpr qint64 kStart = 5000;  // the clock has run before: the bootloader and the erase
    UploadSequence sequence(286);
    UploadFigures figures(286);
    UploadSequence::Step step = sequence.start();
    figures.follow(step, 0);
    step = sequence.onNotification(ntBootOk);
    figures.follow(step, 100);
    // Until the erase is confirmed there is nothing to count, so the text stays empty.
    QCOMPARE(figures.text(), QString());
    QVERIFY(!figures.writing());
    step = sequence.onNotification(ntEraseOk);
    figures.follow(step, kStart);
    for (int k = 1; k <= confirmed; ++k) {
        step = sequence.onNotification(ntBlockOk);
        // Spreads the answers evenly and puts the last exactly at spentMs. Multiplying before
        // dividing keeps the whole-number rounding small, and with no confirmed blocks the loop
        // does not run, so there is no division by zero.
        figures.follow(step, kStart + spentMs * k / confirmed);
    }
    QCOMPARE(figures.written(), confirmed);
    QCOMPARE(figures.text(), text);
    QCOMPARE(figures.compact(), compact);
}

void tst_uploadsequence::strayCodes_changeNothing_data() {
    QTest::addColumn<int>("answered");  // commands answered with success before the stray codes
    QTest::addColumn<QList<int>>("stray");
    QTest::addColumn<QString>("next");  // the command the right answer then gives

    // Codes about the port and the version, which are out of place at each stage of an upload. The
    // rows add upload codes that belong to another stage.
    const QList<int> lowCodes{ntPortOpened, ntPortFailed, ntExchangeError, ntVersionRead};
    QTest::newRow("waiting for bootloader")
        << 0 << (lowCodes + QList<int>{ntEraseOk, ntEraseFailed, ntBlockOk, ntBlockFailed}) << "BE";
    QTest::newRow("erasing") << 1 << (lowCodes + QList<int>{ntBootOk, ntBootFailed, ntBlockOk, 9})
                             << "W1";
    QTest::newRow("writing") << 2 << (lowCodes + QList<int>{ntBootOk, ntEraseOk, ntEraseFailed})
                             << "W2";
    // Four answers cover "BL", "BE", "W1" and "W2", so block 0 is in flight and its right answer
    // ends the upload.
    QTest::newRow("writing block 0")
        << 4 << (lowCodes + QList<int>{ntBootOk, ntBootFailed, ntEraseOk, 42}) << "";
}

void tst_uploadsequence::strayCodes_changeNothing() {
    QFETCH(int, answered);
    QFETCH(QList<int>, stray);
    QFETCH(QString, next);

    UploadSequence sequence(3);  // BL, BE, W1, W2, W0
    UploadSequence::Step step = sequence.start();
    for (int i = 0; i < answered; ++i) step = sequence.onNotification(SuccessOf(step.command));
    // Kept so that the right answer can be chosen after the stray codes, whose own steps carry no
    // command.
    const int inFlight = step.command;
    const int position = step.position;
    for (int code : stray) {
        const UploadSequence::Step ignored = sequence.onNotification(code);
        QCOMPARE(ignored.command, 0);
        QVERIFY2(!ignored.finished, qPrintable(QString::number(code)));
        // An ignored code still returns the current position, so a caller that shows each step
        // does not see the bar jump back.
        QCOMPARE(ignored.position, position);
    }
    // The proof that the stray codes left the state alone: the command in flight is still awaited,
    // and its answer leads on as usual.
    const UploadSequence::Step after = sequence.onNotification(SuccessOf(inFlight));
    QCOMPARE(Name(after), next);
    QCOMPARE(after.finished, next.isEmpty());
}

// With no blocks the upload must end before anything is sent: a bootloader command or an erase
// would leave the module without firmware to receive.
void tst_uploadsequence::emptyList_givesNoCommand() {
    UploadSequence sequence(0);
    const UploadSequence::Step step = sequence.start();
    QCOMPARE(step.command, 0);
    QVERIFY(step.finished);
    QCOMPARE(step.result, int(UploadSequence::ImageFailed));
    // Neither a success code nor another start may bring the ended sequence back to life.
    for (int code : {ntBootOk, ntEraseOk, ntBlockOk}) {
        QCOMPARE(sequence.onNotification(code).command, 0);
        QCOMPARE(sequence.start().command, 0);
    }
    QCOMPARE(sequence.result(), int(UploadSequence::ImageFailed));
}

void tst_uploadsequence::progress_staysEmptyUntilErased() {
    // Follows the bar's figures by hand: both stay 0 through the bootloader and erase stages, and
    // the confirmed erase sets the maximum to 4 and the position to 1.
    UploadSequence sequence(4);
    UploadSequence::Step step = sequence.start();
    QCOMPARE(step.maximum, 0);
    QCOMPARE(step.position, 0);
    step = sequence.onNotification(ntBootOk);
    QCOMPARE(step.maximum, 0);
    QCOMPARE(step.position, 0);
    // A second start while running gives no second bootloader command.
    QCOMPARE(sequence.start().command, 0);
    // Accepted as usual, which shows that the second start did not reset the sequence to its
    // beginning.
    step = sequence.onNotification(ntEraseOk);
    QCOMPARE(step.maximum, 4);
    QCOMPARE(step.position, 1);
    // After the end nothing is given any more.
    step = sequence.onNotification(ntBlockFailed);
    QVERIFY(sequence.finished());
    QCOMPARE(sequence.onNotification(ntBlockOk).command, 0);
    QCOMPARE(sequence.result(), int(UploadSequence::BlockFailed));
}

void tst_uploadsequence::recovery_checkDecidesWhetherTheUploadRuns_data() {
    QTest::addColumn<int>("opening");  // the worker's answer to its own cmdOpen
    QTest::addColumn<int>("check");    // and to the check; -1: none
    QTest::addColumn<int>("failure");  // an ExchangeFailure with ntExchangeError
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("commands");
    // Holds a RecoverySequence result where the upload does not run and an UploadSequence one
    // where it does; both go into one int.
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("ordinary");  // the ordinary upload fits the module

    const QStringList check{"sp,v"};
    const QStringList upload{"sp,v", "BL", "BE", "W1", "W2", "W0"};
    const int none = int(ExchangeFailure::None);
    // The check's answer is -1 because no check is sent: the test passes it on only when the
    // opening gave a command.
    QTest::newRow("port failed: nothing sent")
        << int(ntPortFailed) << -1 << none << QString() << QStringList{}
        << int(RecoverySequence::PortFailed) << false;
    // This row and the next differ only in the version the module gave. Both refuse the recovery,
    // and the version decides whether the ordinary upload is offered.
    QTest::newRow("the firmware gives 033: the ordinary upload")
        << int(ntPortOpened) << int(ntVersionRead) << none << "VER 02.001.033" << check
        << int(RecoverySequence::NotNeeded) << true;
    QTest::newRow("the firmware gives 046: no upload at all")
        << int(ntPortOpened) << int(ntVersionRead) << none << "VER 02.001.046" << check
        << int(RecoverySequence::NotNeeded) << false;
    QTest::newRow("+sp confirmed, no version: the firmware answers")
        << int(ntPortOpened) << int(ntExchangeError) << int(ExchangeFailure::NoVersion) << QString()
        << check << int(RecoverySequence::NotNeeded) << false;
    // A lost adapter says nothing about the module, so the check counts as failed and no erase may
    // follow from it.
    QTest::newRow("adapter gone during the check")
        << int(ntPortOpened) << int(ntExchangeError) << int(ExchangeFailure::DeviceGone)
        << QString() << check << int(RecoverySequence::CheckFailed) << false;
    QTest::newRow("silent: the upload, block 0 last")
        << int(ntPortOpened) << int(ntExchangeError) << int(ExchangeFailure::Silent) << QString()
        << upload << int(UploadSequence::Ok) << false;
    QTest::newRow("answers without OK, as a bootloader does: the upload")
        << int(ntPortOpened) << int(ntExchangeError) << int(ExchangeFailure::NoConfirmation)
        << QString() << upload << int(UploadSequence::Ok) << false;
}

void tst_uploadsequence::recovery_checkDecidesWhetherTheUploadRuns() {
    QFETCH(int, opening);
    QFETCH(int, check);
    QFETCH(int, failure);
    QFETCH(QString, version);
    QFETCH(QStringList, commands);
    QFETCH(int, result);
    QFETCH(bool, ordinary);

    RecoverySequence recovery(3);
    ConnectionSequence::Facts facts;
    // The same facts go with both notifications, the opening and the check.
    facts.version = version;
    facts.failure = static_cast<ExchangeFailure>(failure);
    QStringList given;
    RecoverySequence::Step step = recovery.onOwnerNotification(opening, facts);
    if (step.command != 0) {
        QVERIFY(step.portOpened);
        given << Name(step);
        // For a silent or unconfirmed module this one answer already brings the upload's first
        // command; there is no separate start.
        step = recovery.onOwnerNotification(check, facts);
    }
    if (step.uploading) {
        QVERIFY(!step.finished);
        // The limit stops an upload that would not end; the expected list has six commands at
        // most.
        while (step.command != 0 && given.size() < 20) {
            given << Name(step);
            // Late or stray notifications of the owner change nothing once the upload runs.
            QCOMPARE(recovery.onOwnerNotification(ntVersionRead, facts).command, 0);
            QCOMPARE(recovery.onOwnerNotification(ntExchangeError, facts).command, 0);
            // The upload's answer replaces only the base part of the step, that is the command,
            // progress and result. The recovery's own fields, such as ordinaryUpload, keep the
            // values from the check and are compared below.
            static_cast<UploadSequence::Step&>(step) =
                recovery.onUploadNotification(SuccessOf(step.command));
        }
    }
    QCOMPARE(given, commands);
    QVERIFY(step.finished);
    // The end is checked both on the step and on the object, since a caller may ask either.
    QVERIFY(recovery.finished());
    QCOMPARE(step.result, result);
    QCOMPARE(recovery.result(), result);
    QCOMPARE(step.ordinaryUpload, ordinary);
    // What is told: the refusal names the version the module gave.
    if (result == RecoverySequence::NotNeeded)
        QVERIFY2(step.message.startsWith(QStringLiteral("Восстановление прошивки не нужно")) &&
                     step.message.contains(version),
                 qPrintable(step.message));
    else if (result != UploadSequence::Ok)
        QVERIFY(!step.message.isEmpty());
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(tst_uploadsequence)
#include "tst_uploadsequence.moc"

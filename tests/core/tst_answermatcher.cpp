// How the bytes read become answers, and which line each answer goes to: sends and reads in,
// answers out, as plain code.
#include <QTest>

#include "device/AnswerMatcher.h"

namespace {

using Steps = QList<QByteArray>;
using Answers = QList<QByteArray>;

// A step: "line" (another line begins), "send", "forgive", "clear", or ">" and the bytes of one
// read.
void Run(AnswerMatcher& matcher, const Steps& steps, Answers& late, QByteArray& loose) {
    // late is added to while loose is replaced, so a test that calls Run several times collects
    // the late answers of all the calls but sees just the loose bytes of the last. An unknown step
    // ends in QFAIL, which returns from this helper alone: the caller goes on to its own checks.
    for (const QByteArray& step : steps) {
        if (step == "line") {
            matcher.beginLine();
        } else if (step == "send") {
            matcher.sent();
        } else if (step == "forgive") {
            matcher.forgiveLine();
        } else if (step == "clear") {
            matcher.clear();
        } else if (step.startsWith('>')) {
            // The rest of the step goes in with its length, so a NUL byte in a read reaches the
            // matcher too.
            matcher.feed(step.mid(1).toStdString());
        } else {
            QFAIL(step.constData());
        }
        for (const AnswerMatcher::Answer& answer : matcher.takeLate())
            late << QByteArray::fromStdString(answer.raw);
    }
    loose = QByteArray::fromStdString(matcher.takeLoose().raw);
}

}  // namespace

class tst_answermatcher : public QObject {
    Q_OBJECT

private slots:
    void answers_goToTheLinesTheyAnswer_data();
    void answers_goToTheLinesTheyAnswer();
    void debts_neverTakeEverySendOfALine();
    void quietForLong_nothingOwedAnyMore();
    void beyondTheLimit_bytesCountedAndTheEndStillFound();
};

void tst_answermatcher::answers_goToTheLinesTheyAnswer_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Answers>("late");
    QTest::addColumn<int>("refusals");
    // Bytes that are no answer "OK": no line's, a refusal, a part of an answer, as a wait saw them.
    QTest::addColumn<QByteArray>("loose");
    // True once a byte has come in that counts for the current line, even if it ends no answer:
    // the lower-case "ok" row has it, the row whose single read pays an earlier line has not.
    QTest::addColumn<bool>("ownByte");
    // 0 in each row here; a debt still open from earlier lines is checked in
    // debts_neverTakeEverySendOfALine.
    QTest::addColumn<int>("owedByEarlier");
    QTest::addColumn<int>("owedByLine");

    const QByteArray a = "\r\nA\r\nOK\r\n";
    const QByteArray b = "\r\nB\r\nOK\r\n";
    const QByteArray ok = "\r\nOK\r\n";
    const QByteArray error = "\r\nERROR\r\n";
    QTest::newRow("one answer") << Steps{"line", "send", ">" + a} << true << a << Answers{} << 0
                                << QByteArray() << true << 0 << 0;
    QTest::newRow("OK over two reads") << Steps{"line", "send", ">\r\nA\r\nO", ">K\r\n"} << true
                                       << a << Answers{} << 0 << QByteArray() << true << 0 << 0;
    QTest::newRow("lower-case ok ends nothing")
        << Steps{"line", "send", ">\r\nok\r\n"} << false << QByteArray() << Answers{} << 0
        << QByteArray("\r\nok\r\n") << true << 0 << 1;
    // "XY" ends no answer of its own, so it stays with the answer it was read with. Had it been a
    // whole answer, it would have paid the next send, as in the row with both sends answered in
    // one read.
    QTest::newRow("the rest of the read belongs to the answer")
        << Steps{"line", "send", ">" + a + "XY"} << true << a + "XY" << Answers{} << 0
        << QByteArray() << true << 0 << 0;
    QTest::newRow("a later read belongs to no line")
        << Steps{"line", "send", ">" + a, ">ZZ"} << true << a << Answers{} << 0 << QByteArray("ZZ")
        << true << 0 << 0;
    QTest::newRow("a line end in a later read goes with its answer, unseen")
        << Steps{"line", "send", ">\r\nA\r\nOK", ">\r\n"} << true << QByteArray("\r\nA\r\nOK")
        << Answers{} << 0 << QByteArray() << true << 0 << 0;
    // The "O" read before the send and the "K" read after it would join to an "OK" if the bytes
    // were kept together. The reply has to begin at the send, so "ZZO" ends up loose.
    QTest::newRow("bytes before the send are no part of its answer")
        << Steps{"line", ">ZZO", "send", ">K" + ok} << true << "K" + ok << Answers{} << 0
        << QByteArray("ZZO") << true << 0 << 0;

    // A send and its repeat: the first answer is the line's, the second the repeat's.
    QTest::newRow("both sends answered in one read")
        << Steps{"line", "send", "send", ">" + a + b} << true << a << Answers{b} << 0
        << QByteArray() << true << 0 << 0;
    QTest::newRow("the repeat's answer still owed when the line has its own")
        << Steps{"line", "send", "send", ">" + a} << true << a << Answers{} << 0 << QByteArray()
        << true << 0 << 1;
    QTest::newRow("an answer the line before still owes pays that first")
        << Steps{"line", "send", "send", ">" + a, "line", "send", ">" + a + b} << true << b
        << Answers{a} << 0 << QByteArray() << true << 0 << 0;
    QTest::newRow("an earlier line's answer is never the waiting line's")
        << Steps{"line", "send", "line", "send", ">" + a} << false << QByteArray() << Answers{a}
        << 0 << QByteArray() << false << 0 << 1;
    // The half answer shows twice: as loose bytes, since it was all there was when the next line
    // began, and again inside the whole late answer that "K" completes.
    QTest::newRow("an answer coming in when the next line begins stays the earlier line's")
        << Steps{"line", "send", ">\r\nA\r\nO", "line", "send", ">K\r\n" + b} << true << b
        << Answers{a} << 0 << QByteArray("\r\nA\r\nO") << true << 0 << 0;
    // The first line leaves two sends unanswered and the second one, so three answers are late and
    // the fourth is the last line's own.
    QTest::newRow("debts over several lines, paid in order")
        << Steps{"line", "send", "send", "line", "send", "line", "send", ">" + a + a + a + b}
        << true << b << Answers{a, a, a} << 0 << QByteArray() << true << 0 << 0;

    QTest::newRow("a refusal answers the send")
        << Steps{"line", "send", ">" + error} << false << QByteArray() << Answers{} << 1 << error
        << true << 0 << 0;
    QTest::newRow("ERROR over two reads")
        << Steps{"line", "send", ">\r\nERR", ">OR\r\n"} << false << QByteArray() << Answers{} << 1
        << error << true << 0 << 0;
    QTest::newRow("a refusal, then the repeat's OK")
        << Steps{"line", "send", ">" + error, "send", ">" + ok} << true << ok << Answers{} << 1
        << error << true << 0 << 0;
    QTest::newRow("an earlier line's refusal is its answer")
        << Steps{"line", "send", "line", "send", ">" + error + ok} << true << ok << Answers{error}
        << 0 << QByteArray() << true << 0 << 0;
    // Both sends belong to the same line, so the refusal counts for it and is not late; the line
    // stays open for the OK that answers the other send.
    QTest::newRow("an earlier send's late refusal, then the repeat's OK")
        << Steps{"line", "send", "send", ">" + error + ok} << true << ok << Answers{} << 1 << error
        << true << 0 << 0;

    QTest::newRow("a forgiven line's bytes are not the next line's")
        << Steps{"line", "send", QByteArray(">\0", 2), "forgive", "line", "send", ">" + ok} << true
        << ok << Answers{} << 0 << QByteArray(1, '\0') << true << 0 << 0;
    QTest::newRow("cleared: nothing owed")
        << Steps{"line", "send", "send", "line", "clear", "send", ">" + ok} << true << ok
        << Answers{} << 0 << QByteArray() << true << 0 << 0;
    QTest::newRow("cleared: an earlier answer coming in belongs to no line")
        << Steps{"line", "send", ">\r\nA", "line", "clear", ">\r\n"} << false << QByteArray()
        << Answers{} << 0 << QByteArray("\r\nA\r\n") << false << 0 << 0;
}

void tst_answermatcher::answers_goToTheLinesTheyAnswer() {
    QFETCH(Steps, steps);
    QFETCH(bool, answered);
    QFETCH(QByteArray, reply);
    QFETCH(Answers, late);
    QFETCH(int, refusals);
    QFETCH(QByteArray, loose);
    QFETCH(bool, ownByte);
    QFETCH(int, owedByEarlier);
    QFETCH(int, owedByLine);

    // 3 is the most answers a new line can owe for the lines before it; no row goes beyond it.
    AnswerMatcher matcher(3);
    Answers gotLate;
    QByteArray gotLoose;
    Run(matcher, steps, gotLate, gotLoose);
    QCOMPARE(matcher.answered(), answered);
    QCOMPARE(QByteArray::fromStdString(matcher.reply().raw()), reply);
    QCOMPARE(gotLate, late);
    QCOMPARE(int(matcher.refusals()), refusals);
    QCOMPARE(gotLoose, loose);
    QCOMPARE(matcher.ownByte(), ownByte);
    QCOMPARE(int(matcher.owedByEarlier()), owedByEarlier);
    QCOMPARE(int(matcher.owedByLine()), owedByLine);
}

// Lines never answered at all (four sends of one, two of the next): the line after them owes
// three answers at most, and its fourth send is answered for itself.
void tst_answermatcher::debts_neverTakeEverySendOfALine() {
    AnswerMatcher matcher(3);
    Answers late;
    QByteArray loose;
    Run(matcher, {"line", "send", "send", "send", "send", "line", "send", "send", "line"}, late,
        loose);
    // 4 + 2 sends went unanswered, but just 3 of them are carried into the new line.
    QCOMPARE(int(matcher.owedByEarlier()), 3);
    const QByteArray ok = "\r\nOK\r\n";
    // Each OK follows a send of the current line and still pays an old debt first, so after three
    // of them the line has no answer, and the fourth send is the first that can get one.
    Run(matcher, {"send", ">" + ok, "send", ">" + ok, "send", ">" + ok, "send"}, late, loose);
    QVERIFY(!matcher.answered());
    Run(matcher, {">" + ok}, late, loose);
    QVERIFY(matcher.answered());
    QCOMPARE(late.size(), 3);
}

void tst_answermatcher::quietForLong_nothingOwedAnyMore() {
    using namespace std::chrono_literals;
    // The times are made up and handed in with each call, so the test covers a minute without
    // waiting.
    const AnswerMatcher::Clock::time_point start{1h};
    AnswerMatcher matcher(3);
    matcher.beginLine();
    matcher.sent(start);
    matcher.sent(start + 5s);
    matcher.feed("\r\nA\r\n", start + 10s);
    // The quiet time runs from the last byte at 10 s, not from the last send at 5 s: at 29 s it
    // has lasted 19 s, and at 30 s exactly 20 s, which is enough. Counted from the send, 29 s
    // would already be too late.
    QVERIFY(!matcher.forgetIfQuiet(start + 29s, 20s));
    QCOMPARE(matcher.owedByLine(), std::size_t(2));
    QVERIFY(matcher.forgetIfQuiet(start + 30s, 20s));
    QCOMPARE(matcher.owedByLine(), std::size_t(0));
    QCOMPARE(matcher.takeLoose().raw, std::string("\r\nA\r\n"));

    // What the answer begun then ends in belongs to no line; the next line's answer is its own.
    matcher.feed("OK\r\n", start + 31s);
    matcher.beginLine();
    matcher.sent(start + 32s);
    matcher.feed("\r\nB\r\nOK\r\n", start + 32s);
    QVERIFY(matcher.answered());
    QCOMPARE(matcher.reply().raw(), std::string("\r\nB\r\nOK\r\n"));
    QVERIFY(matcher.takeLate().empty());
    // 28 s have passed since the last byte, more than the limit, but nothing is owed, so there is
    // nothing to forget and the result is false.
    QVERIFY(!matcher.forgetIfQuiet(start + 60s, 20s));
}

void tst_answermatcher::beyondTheLimit_bytesCountedAndTheEndStillFound() {
    // The second argument limits the bytes kept of one answer to 4; the others are counted.
    AnswerMatcher matcher(3, 4);
    matcher.beginLine();
    matcher.sent();
    matcher.sent();
    // 8 bytes: "1234" is kept and "56OK" is counted as 4 dropped, yet the "OK" among the dropped
    // bytes still ends the answer.
    matcher.feed("123456OK");
    QVERIFY(matcher.answered());
    QCOMPARE(matcher.reply().raw(), std::string("1234"));
    QCOMPARE(matcher.reply().dropped(), std::size_t(4));
    // The line already has its reply, so this answer is for its second send and comes out as late:
    // 4 of its 9 bytes kept, 5 dropped, and ok false because it ended in ERROR.
    matcher.feed("7890ERROR");
    const std::vector<AnswerMatcher::Answer> late = matcher.takeLate();
    QCOMPARE(late.size(), std::size_t(1));
    QCOMPARE(late.front().raw, std::string("7890"));
    QCOMPARE(late.front().dropped, std::size_t(5));
    QVERIFY(!late.front().ok);

    matcher.beginLine();
    matcher.sent();
    // A refusal of the current line goes to the loose bytes, under the same limit: 11 bytes, 4
    // kept and 7 counted.
    matcher.feed("abcdefERROR");
    QCOMPARE(matcher.refusals(), std::size_t(1));
    const AnswerMatcher::Bytes loose = matcher.takeLoose();
    QCOMPARE(loose.raw, std::string("abcd"));
    QCOMPARE(loose.dropped, std::size_t(7));
}

QTEST_GUILESS_MAIN(tst_answermatcher)
#include "tst_answermatcher.moc"

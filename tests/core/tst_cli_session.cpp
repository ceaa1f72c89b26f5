// ulvarn-cli's waits for the worker, driven in this process so that an interrupt can be made to
// land exactly when an outcome has already been posted: the worker against the module
// simulator, the interrupts real signals through the tool's own handler.
#include <QTest>
#include <chrono>
#include <csignal>
#include <thread>

#include "cli/Session.h"
#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "ui/TerminationSignals.h"

class tst_cli_session : public QObject {
    Q_OBJECT

private slots:
    void interrupts_outcomeAlreadyPostedWins_nothingPostedEndsAtOnce();
};

// An upload's second interrupt ends its wait at once, unless the outcome is in already: then
// the result wins (a block 0 that was answered is no interrupted upload). The interrupts stay
// counted for the process, so both sides are seen in one run.
void tst_cli_session::interrupts_outcomeAlreadyPostedWins_nothingPostedEndsAtOnce() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    TerminationSignals::instance();
    Session session(sim.portName(), 19200, nullptr, kShortTiming);
    QCOMPARE(session.Open().code, int(ntPortOpened));
    TCOMThread& worker = session.worker();
    worker.Give(WorkerCommand::bootloader(session.uploadHandle()));
    // Posted once the worker is idle; no event is handled meanwhile, so it waits in the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.Busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(!worker.Busy());
    std::raise(SIGINT);
    std::raise(SIGINT);
    QCOMPARE(TerminationSignals::instance().count(), 2);

    QCOMPARE(session.WaitUpload(1).code, int(ntBootOk));
    QCOMPARE(session.WaitUpload(1).code, int(Session::kInterrupted));
}

QTEST_GUILESS_MAIN(tst_cli_session)
#include "tst_cli_session.moc"

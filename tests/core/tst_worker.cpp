// The exchange worker against the module simulator on a real pseudo-terminal, through the
// same port functions the program uses.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <mutex>

#include "device/COMThreadUnit.h"
#include "support/NotificationRecorder.h"

namespace {

struct LogEntry {
    QString mark;
    QString text;
};

// Collects what the worker logs; called on the worker's thread, read on the test's.
class LogRecorder {
public:
    void install(TCOMThread& worker) {
        worker.SetLog([this](TCOMThread*, const QString& text, const QString& mark) {
            std::lock_guard lock(m_lock);
            m_entries.append({mark, text});
        });
    }
    QList<LogEntry> entries() const {
        std::lock_guard lock(m_lock);
        return m_entries;
    }
    int size() const {
        std::lock_guard lock(m_lock);
        return static_cast<int>(m_entries.size());
    }

private:
    mutable std::mutex m_lock;
    QList<LogEntry> m_entries;
};

}  // namespace

class tst_worker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingPort_postsPortFailedWithNotFound();
    void unknownCode_staysInSlotAndDoesNothing();
    void disconnectWithoutPortOrLog_endsWithoutNotification();
    void goneReceiver_notificationDroppedWorkerGoesOn();

private:
    QString missingPortPath() const { return m_dir->filePath(QStringLiteral("ttyNone0")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<NotificationRecorder> m_owner;
};

void tst_worker::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_owner = std::make_unique<NotificationRecorder>();
}

void tst_worker::cleanup() {
    m_owner.reset();
    m_dir.reset();
}

void tst_worker::missingPort_postsPortFailedWithNotFound() {
    TCOMThread worker(m_owner->handle(), missingPortPath(), 19200, true);
    QVERIFY(m_owner->waitFor(ntPortFailed));
    QCOMPARE(m_owner->codes(), QList<int>{ntPortFailed});
    QCOMPARE(worker.OpenError().kind, PortErrorKind::NotFound);
    QVERIFY(!worker.Finished());
}

void tst_worker::unknownCode_staysInSlotAndDoesNothing() {
    TCOMThread worker(m_owner->handle(), missingPortPath(), 19200, false);
    LogRecorder log;
    log.install(worker);
    worker.setCommand(4);
    // Several turns of the loop go by; the code is never taken.
    QVERIFY(!QTest::qWaitFor([&] { return worker.Command() != 4 || log.size() > 0; }, 300));
    QCOMPARE(worker.Command(), 4);
    QVERIFY(!worker.Busy());
    QCOMPARE(log.size(), 0);
    QVERIFY(m_owner->codes().isEmpty());
}

void tst_worker::disconnectWithoutPortOrLog_endsWithoutNotification() {
    TCOMThread worker(m_owner->handle(), missingPortPath(), 19200, true);
    QVERIFY(m_owner->waitFor(ntPortFailed));
    worker.setCommand(cmdDisconnect);
    QVERIFY(worker.WaitFor(5000));
    QVERIFY(worker.Terminated());
    QCOMPARE(worker.Command(), 0);
    QVERIFY(!m_owner->waitForCount(2, 200));
    QCOMPARE(m_owner->codes(), QList<int>{ntPortFailed});
}

void tst_worker::goneReceiver_notificationDroppedWorkerGoesOn() {
    auto gone = std::make_unique<NotificationRecorder>();
    const ReceiverHandle goneHandle = gone->handle();
    gone.reset();

    TCOMThread worker(goneHandle, missingPortPath(), 19200, true);
    QTRY_VERIFY(!worker.Busy());

    // A receiver deleted with the notification already queued for it.
    auto late = std::make_unique<NotificationRecorder>();
    worker.setHfwUpgrade(late->handle());
    worker.setCommand(cmdBootloader);
    QTRY_VERIFY_WITH_TIMEOUT(!worker.Busy(), 2000);
    late.reset();
    QCoreApplication::processEvents();

    worker.setHfwUpgrade(m_owner->handle());
    worker.setCommand(cmdBootloader);
    QVERIFY(m_owner->waitFor(ntBootFailed));
    QCOMPARE(m_owner->codes(), QList<int>{ntBootFailed});
}

QTEST_GUILESS_MAIN(tst_worker)
#include "tst_worker.moc"

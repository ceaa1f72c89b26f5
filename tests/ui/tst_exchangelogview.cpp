// The exchange log as the pane's list shows it: the rows in sight, the shown text and the
// rows' common width.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "ui/ExchangeLog.h"
#include "ui/window/ExchangeLogView.h"

// Checks a list model that shows a movable range of an exchange log and gives its rows one shared
// size hint. Lines enter the log through fill, and the tests then set the range or raise the width
// and read back the rows, the text and the size.
class tst_exchangelogview : public QObject {
    Q_OBJECT

private slots:
    void models_stayConsistentThroughAppendWindowAndClear();
    void extent_onlyGrows();

private:
    void fill(const QStringList& lines) {
        for (const QString& line : lines) m_log.Post(line);
        m_log.Drain();
    }

    // Qt Test uses one object for both tests, so the line left by the first is still in the log
    // when the second runs. The second therefore checks only sizes, not text or counts.
    ExchangeLog m_log;
};

void tst_exchangelogview::models_stayConsistentThroughAppendWindowAndClear() {
    ExchangeLogWindow window(&m_log);
    // Attached before the first change, so it checks the model's signals at each later step and
    // reports a breach as a test failure.
    QAbstractItemModelTester windowTester(&window,
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);

    QStringList lines;
    for (int i = 0; i < 30; ++i) lines << QStringLiteral("line %1").arg(i);
    fill(lines);

    window.SetWindow(25, 10);  // clipped to the log's end
    QCOMPARE(window.rowCount(), 5);
    QCOMPARE(window.First(), 25);
    QCOMPARE(window.data(window.index(0)).toString(), QStringLiteral("line 25"));
    QCOMPARE(window.data(window.index(4)).toString(), QStringLiteral("line 29"));

    window.SetWindow(3, 4);  // moves and shrinks
    QCOMPARE(window.rowCount(), 4);
    QCOMPARE(window.data(window.index(0)).toString(), QStringLiteral("line 3"));
    QCOMPARE(window.data(window.index(3)).toString(), QStringLiteral("line 6"));

    // A negative start becomes 0, and the 100 rows asked for are cut to the 30 in the log.
    window.SetWindow(-5, 100);
    QCOMPARE(window.First(), 0);
    QCOMPARE(window.rowCount(), 30);
    QCOMPARE(window.data(window.index(0), Qt::SizeHintRole).toSize(),
             QSize(ExchangeLogWindow::kInitialExtent, ExchangeLogWindow::kItemHeight));

    m_log.Clear();
    QCOMPARE(m_log.Count(), 0);
    QCOMPARE(window.rowCount(), 0);
    QCOMPARE(m_log.Line(0), QString());

    fill({QStringLiteral("after clear")});
    QCOMPARE(m_log.Line(0), QStringLiteral("after clear"));
}

void tst_exchangelogview::extent_onlyGrows() {
    ExchangeLogWindow window(&m_log);
    fill({QStringLiteral("x")});
    window.SetWindow(0, 1);
    QSignalSpy relayout(&window, &QAbstractItemModel::layoutChanged);
    QCOMPARE(window.HorizontalExtent(), 500);

    // Neither an equal nor a smaller width may cause a new layout.
    window.RaiseExtent(500);
    window.RaiseExtent(120);
    QCOMPARE(relayout.count(), 0);

    window.RaiseExtent(731);
    QCOMPARE(window.HorizontalExtent(), 731);
    QCOMPARE(relayout.count(), 1);
    QCOMPARE(window.data(window.index(0), Qt::SizeHintRole).toSize(), QSize(731, 13));

    // Clearing the log keeps the width reached, 731, and does not go back to 500.
    m_log.Clear();
    QCOMPARE(window.HorizontalExtent(), 731);
}

QTEST_MAIN(tst_exchangelogview)
#include "tst_exchangelogview.moc"

// The fault table of the bench of modules: several simulators at once, one silent, one late,
// one pulled out mid-flash, one rejecting block 0, one left in its bootloader, the rest
// healthy. Every healthy module ends with the profile and the image exactly; every faulty one
// fails with its own cause, naming its step; the report holds one line per module and nothing
// else; no faulty row stops, holds up or changes another.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "support/SeriesRig.h"
#include "support/TestFiles.h"

namespace {

struct Fault {
    const char* name;
    QStringList args;
    // The cause begins with the first, and holds the others; empty: the module passes.
    QStringList cause;
    QString mode = QStringLiteral("normal");  // where the module is left
};

QString Road(const QString& port) {
    return QStringLiteral(
               "Восстановление прошивки: меню «Соединение → Восстановить прошивку…» "
               "или ulvarn-cli flash --recover --port %1 --lang ru|en")
        .arg(port);
}

}  // namespace

class tst_fault_series : public QObject {
    Q_OBJECT

private slots:
    void faultTable_healthyExact_faultyOwnCause_noRowHoldsAnother();
};

void tst_fault_series::faultTable_healthyExact_faultyOwnCause_noRowHoldsAnother() {
    const QString bootloader = QStringLiteral("Прибор может остаться в режиме загрузчика");
    const QList<Fault> faults{
        {"healthy newer", {}, {}},
        {"silent",
         {"--silent"},
         {"Подключение: Ошибка обмена с прибором — Прибор не отвечает: проверьте питание и "
          "кабель — Возможно и другое: если прошивка была прервана, прибор может ждать в режиме "
          "загрузчика.",
          "%ROAD%"}},
        {"healthy older", {"--version", "VER 02.001.032"}, {}},
        {"late: the write answered after its attempts",
         {"--late-line", "+p= 5000 every"},
         {"Запись настроек: Ошибка обмена с прибором — Прибор не отвечает"}},
        {"pulled out mid-flash",
         {"--vanish-after-blocks", "40"},
         {"Прошивка: Ошибка записи очередного блока прошивки — Адаптер отключён — " + bootloader,
          "%ROAD%"},
         "boot"},
        {"healthy newer, other settings", {"--par", "0010121", "--hs", "ABC"}, {}},
        {"rejecting block 0",
         {"--reject-line", "+W0000"},
         {"Прошивка: Ошибка записи очередного блока прошивки — " + bootloader, "%ROAD%"},
         "boot"},
        {"left in its bootloader", {"--left-in-boot"}, {"%ROAD%"}, "boot"},
    };

    SeriesRig rig;
    const SeriesImage image = PrepareSeriesImage(true);
    QVERIFY(image.ok());
    rig.setup.blockLines = image.blockLines;
    for (const Fault& fault : faults) QVERIFY(rig.addSim(QStringList{"--no-pace"} + fault.args));
    rig.makeBench();
    // When each row ended, to see that none waited for another.
    QMap<QString, qint64> endedAt;
    QElapsedTimer clock;
    clock.start();
    for (SeriesRow* row : rig.bench->rows()) {
        connect(row, &SeriesRow::moduleFinished, this,
                [&, row] { endedAt.insert(row->port(), clock.elapsed()); });
    }
    QVERIFY(rig.runToEnd());

    QCOMPARE(rig.bench->records().size(), faults.size());
    QCOMPARE(rig.bench->done(), 3);
    QCOMPARE(rig.bench->failed(), int(faults.size()) - 3);
    const QByteArray embedded = EmbeddedImage(QStringLiteral("FirmwareRus"));
    qint64 lastHealthy = 0;
    qint64 firstFaulty = std::numeric_limits<qint64>::max();
    for (int i = 0; i < faults.size(); ++i) {
        const Fault& fault = faults[i];
        SimProcess& sim = *rig.sims[size_t(i)];
        const QString port = sim.portName();
        const SeriesRecord* record = rig.recordOf(port);
        QVERIFY2(record, fault.name);
        QVERIFY2(!rig.recordOf(port, 1), fault.name);
        QCOMPARE(sim.state().value("mode"), fault.mode);
        if (fault.cause.isEmpty()) {
            QVERIFY2(record->outcome == SeriesSequence::Outcome::Passed,
                     qPrintable(QString(fault.name) + ": " + record->cause));
            QCOMPARE(sim.image(), embedded);
            const bool older = fault.args.contains("VER 02.001.032");
            const QMap<QString, QString> wanted = ProfileState(older);
            const QMap<QString, QString> state = sim.state();
            for (auto it = wanted.begin(); it != wanted.end(); ++it)
                QCOMPARE(state.value(it.key()), it.value());
            lastHealthy = std::max(lastHealthy, endedAt.value(port));
            continue;
        }
        QCOMPARE(record->outcome, SeriesSequence::Outcome::Failed);
        QStringList parts = fault.cause;
        parts.replaceInStrings("%ROAD%", Road(port));
        if (parts.first() != Road(port)) {
            QVERIFY2(record->cause.startsWith(parts.first()),
                     qPrintable(QString(fault.name) + ": " + record->cause));
        }
        for (const QString& part : parts)
            QVERIFY2(record->cause.contains(part),
                     qPrintable(QString(fault.name) + ": " + record->cause));
        // No other port's name in the cause: each row tells its own.
        for (const auto& other : rig.sims) {
            if (other.get() != &sim) QVERIFY(!record->cause.contains(other->portName()));
        }
        firstFaulty = std::min(firstFaulty, endedAt.value(port));
    }
    // The module left in its bootloader was never sent "+BL": the connection only tells.
    QVERIFY(!rig.sims.back()->received().contains("+BL"));
    // The silent and the late modules wait out their attempts; the healthy ones did not wait
    // for them.
    QVERIFY2(lastHealthy < endedAt.value(rig.sims[1]->portName()),
             qPrintable(QStringLiteral("healthy %1 ms, silent %2 ms")
                            .arg(lastHealthy)
                            .arg(endedAt.value(rig.sims[1]->portName()))));

    // The report: the header and one line per module, nothing else.
    const QByteArray report =
        ReadAll(rig.bench->dayReport().pathOf(rig.bench->records().first().time.date()));
    QCOMPARE(report, SeriesReportCsv(rig.bench->records()));
    QCOMPARE(report.count("\r\n"), faults.size() + 1);
    qInfo("healthy rows ended by %lld ms, the first faulty one at %lld ms", lastHealthy,
          firstFaulty);
}

QTEST_GUILESS_MAIN(tst_fault_series)
#include "tst_fault_series.moc"

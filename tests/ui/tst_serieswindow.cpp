// The bench window ("Серийная настройка…") driven as the operator drives it, opened from the
// main window without a connection, against several simulators on pseudo-terminals: the rows'
// results and causes, the counter, the day's report and its saved copy, the next module by
// Enter, the question before a flash, the port list following the adapters, and the close
// that asks while a row works.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/FarSettings.h"
#include "support/SeriesRig.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/window/WindowRig.h"
#include "ui/SeriesReport.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/SeriesFormUnit.h"
#include "ui_MainFormUnit.h"
#include "ui_SeriesFormUnit.h"

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

QString ShownText(SeriesRowView* view, const char* name) {
    return view->findChild<QLabel*>(QLatin1String(name))->text();
}

}  // namespace

class tst_serieswindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bench_healthyPassExactly_faultyShowsItsCause_reportWhole_data();
    void bench_healthyPassExactly_faultyShowsItsCause_reportWhole();
    void waitingRow_enterStartsTheNextModuleByHand();
    void flash_asksFirst_noSendsNothing();
    void tickedDuringRun_sendsNothingUntilItsOwnStart();
    void portList_followsPluggingAndUnplugging();
    void close_whileRowWorks_asksFirst_yesStopsCleanly();

private:
    // Opens the bench window from the main window's menu, with no connection there.
    TSeriesForm* open();
    // Ticks the simulators' rows, as the window lists them; all of them by default.
    bool tick(TSeriesForm* series, QList<SimProcess*> sims = {});
    // Starts simulators with these arguments each; false when one did not start.
    bool startSims(const QList<QStringList>& args);

    std::unique_ptr<WindowRig> m_rig;
    std::vector<std::unique_ptr<SimProcess>> m_sims;
};

void tst_serieswindow::init() {
    // Each case reads the day's report and the history of its own.
    QDir(SeriesDayReport::DefaultFolder()).removeRecursively();
    QDir(SettingsHistory::DefaultFolder()).removeRecursively();
    m_rig = std::make_unique<WindowRig>(kSeriesTiming);
}

void tst_serieswindow::cleanup() {
    m_rig.reset();  // the rows end before their simulators
    m_sims.clear();
}

TSeriesForm* tst_serieswindow::open() {
    m_rig->window->show();
    m_rig->form()->mnuSeries->trigger();
    TSeriesForm* series = m_rig->window->SeriesWindow();
    if (series) series->refreshPorts();
    return series && series->isVisible() ? series : nullptr;
}

bool tst_serieswindow::tick(TSeriesForm* series, QList<SimProcess*> sims) {
    if (sims.isEmpty()) {
        for (const auto& sim : m_sims) sims << sim.get();
    }
    series->refreshPorts();
    for (SimProcess* sim : sims) {
        SeriesRowView* view = series->rowView(sim->portName());
        if (!view) return false;
        view->findChild<QCheckBox*>(QStringLiteral("Tick"))->setChecked(true);
    }
    return true;
}

bool tst_serieswindow::startSims(const QList<QStringList>& args) {
    for (const QStringList& a : args) {
        m_sims.push_back(std::make_unique<SimProcess>(a));
        if (!m_sims.back()->start()) return false;
    }
    return true;
}

void tst_serieswindow::bench_healthyPassExactly_faultyShowsItsCause_reportWhole_data() {
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("main window's settings") << false;
    QTest::newRow("settings file") << true;
}

// Two healthy modules of both generations and one whose write is answered late: the healthy
// ones end with the profile exactly and "Успешно", the late one with its cause on its row,
// and neither holds up the other; the report holds a line per module and is saved as it is.
void tst_serieswindow::bench_healthyPassExactly_faultyShowsItsCause_reportWhole() {
    QFETCH(bool, fromFile);
    QVERIFY(startSims({{"--no-pace"},
                       {"--no-pace", "--late-line", "+p= 5000 every"},
                       {"--no-pace", "--version", "VER 02.001.032"}}));
    QTemporaryDir dir;
    TSeriesForm* series = open();
    QVERIFY(series);
    Ui::TSeriesForm* form = series->form();
    if (fromFile) {
        const QString job = dir.filePath(QStringLiteral("job.ini"));
        QVERIFY(!SaveSettings(job, QStringLiteral("COM1"), FarFromDefaults()));
        form->RBProfileFile->setChecked(true);
        m_rig->prompts.answerOpen(job);
        form->BtnProfileFile->click();
        QCOMPARE(form->EdProfileFile->text(), QDir::toNativeSeparators(job));
    } else {
        m_rig->window->ShowSettings(FarFromDefaults());
    }
    form->RBLabelCount->setChecked(true);
    form->EdLabelStart->setText(QStringLiteral("A-017"));
    QVERIFY(form->ChkVerify->isChecked());
    QVERIFY(tick(series));
    form->BtnStart->click();
    QVERIFY2(m_rig->prompts.messages.isEmpty(), qPrintable(m_rig->prompts.lastMessage()));
    QVERIFY(series->bench());

    QTRY_COMPARE_WITH_TIMEOUT(form->LblCounter->text(), QStringLiteral("Успешно: 2, с ошибками: 1"),
                              kModuleMs);
    const QString passed = SeriesSequence::OutcomeText(SeriesSequence::Outcome::Passed).toUpper();
    const QString failed = SeriesSequence::OutcomeText(SeriesSequence::Outcome::Failed).toUpper();
    for (size_t i = 0; i < m_sims.size(); ++i) {
        SimProcess& sim = *m_sims[i];
        SeriesRowView* view = series->rowView(sim.portName());
        QVERIFY(view);
        QTRY_COMPARE(ShownText(view, "Step"), QStringLiteral("Подключите следующий прибор"));
        if (i == 1) {
            QCOMPARE(ShownText(view, "Result"), failed);
            QVERIFY2(
                ShownText(view, "Cause")
                    .startsWith("Запись настроек: Ошибка обмена с прибором — Прибор не отвечает"),
                qPrintable(ShownText(view, "Cause")));
            continue;
        }
        QCOMPARE(ShownText(view, "Result"), passed);
        QCOMPARE(ShownText(view, "Cause"), QString());
        const QMap<QString, QString> wanted = ProfileState(i == 2);
        const QMap<QString, QString> state = sim.state();
        for (auto it = wanted.begin(); it != wanted.end(); ++it)
            QCOMPARE(state.value(it.key()), it.value());
    }

    // One line per module, each with its adapter and a label of its own, written whole.
    const QList<SeriesRecord> records = series->bench()->records();
    QCOMPARE(records.size(), 3);
    QStringList labels;
    for (const SeriesRecord& record : records) labels << record.label;
    labels.sort();
    QCOMPARE(labels, (QStringList{"A-017", "A-018", "A-019"}));
    const QString dayReport = SeriesDayReport().pathOf(records.first().time.date());
    const QByteArray report = ReadAll(dayReport);
    QVERIFY(report.startsWith(kBom));
    QCOMPARE(report, SeriesReportCsv(records));
    QCOMPARE(report.count("\r\n"), 4);
    for (const auto& sim : m_sims) QCOMPARE(report.count(";" + sim->portName().toUtf8() + ";"), 1);
    // Each module's settings before were kept in the history.
    for (const SeriesRecord& record : records)
        QVERIFY2(QFileInfo::exists(record.backup), qPrintable(record.label));

    const QString saved = dir.filePath(QStringLiteral("report.csv"));
    m_rig->prompts.answerSave(saved);
    form->BtnSaveReport->click();
    QCOMPARE(ReadAll(saved), report);
    QCOMPARE(m_rig->prompts.saveDialogs.last().filter, QStringLiteral("CSV|*.csv"));
}

// A row waiting for its next module starts again at Enter, without the mouse.
void tst_serieswindow::waitingRow_enterStartsTheNextModuleByHand() {
    QVERIFY(startSims({{"--no-pace"}}));
    TSeriesForm* series = open();
    QVERIFY(series);
    m_rig->window->ShowSettings(FarFromDefaults());
    QVERIFY(tick(series));
    series->form()->BtnStart->click();
    SeriesRowView* view = series->rowView(m_sims[0]->portName());
    QTRY_COMPARE_WITH_TIMEOUT(ShownText(view, "Step"),
                              QStringLiteral("Подключите следующий прибор"), kModuleMs);
    QCOMPARE(series->bench()->records().size(), 1);
    QLineEdit* label = view->findChild<QLineEdit*>(QStringLiteral("Label"));
    label->setText(QStringLiteral("ОБ-5"));
    label->setFocus();
    QTest::keyClick(label, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(series->bench()->records().size(), 2, kModuleMs);
    QCOMPARE(series->bench()->records().last().label, QStringLiteral("ОБ-5"));
    QCOMPARE(series->bench()->records().last().outcome, SeriesSequence::Outcome::Passed);
}

// An upload cut short leaves a module in its bootloader: Start asks first, and No sends the
// module nothing at all.
void tst_serieswindow::flash_asksFirst_noSendsNothing() {
    QVERIFY(startSims({{"--no-pace"}}));
    TSeriesForm* series = open();
    QVERIFY(series);
    m_rig->window->ShowSettings(FarFromDefaults());
    series->form()->CBImage->setCurrentIndex(1);
    QVERIFY(tick(series));
    m_rig->prompts.answerQuestion(false);
    series->form()->BtnStart->click();
    QCOMPARE(m_rig->prompts.questions.size(), 1);
    QVERIFY2(m_rig->prompts.questions.first().contains(series->form()->CBImage->currentText()),
             qPrintable(m_rig->prompts.questions.first()));
    QVERIFY(!series->bench());
    QTest::qWait(300);  // a row that had started would have sent its "+sp" by now
    QCOMPARE(m_sims[0]->received(), QStringList());
}

// An adapter ticked while the bench runs joins it, but a tick is no command: its module hears
// nothing until the row's own Start.
void tst_serieswindow::tickedDuringRun_sendsNothingUntilItsOwnStart() {
    QVERIFY(startSims({{"--no-pace"}, {"--no-pace"}}));
    TSeriesForm* series = open();
    QVERIFY(series);
    m_rig->window->ShowSettings(FarFromDefaults());
    QVERIFY(tick(series, {m_sims[0].get()}));
    series->form()->BtnStart->click();
    QVERIFY(series->bench());
    SeriesRowView* later = series->rowView(m_sims[1]->portName());
    later->findChild<QCheckBox*>(QStringLiteral("Tick"))->setChecked(true);
    QVERIFY(later->row());
    QTRY_COMPARE_WITH_TIMEOUT(series->bench()->records().size(), 1, kModuleMs);
    QCOMPARE(m_sims[1]->received(), QStringList());
    QPushButton* start = later->findChild<QPushButton*>(QStringLiteral("Start"));
    QVERIFY(start->isEnabled());
    start->click();
    QTRY_COMPARE_WITH_TIMEOUT(series->bench()->records().size(), 2, kModuleMs);
    QCOMPARE(series->bench()->records().last().adapter, m_sims[1]->portName());
    QCOMPARE(series->bench()->records().last().outcome, SeriesSequence::Outcome::Passed);
}

// A simulator that starts appears with its description, one that ends goes; a ticked adapter
// that goes while the bench is stopped goes with it.
void tst_serieswindow::portList_followsPluggingAndUnplugging() {
    TSeriesForm* series = open();
    QVERIFY(series);
    QVERIFY(startSims({{"--no-pace"}}));
    const QString port = m_sims[0]->portName();
    QTRY_VERIFY(series->rowView(port));  // the window's own look at the list, every second
    QVERIFY(!ShownText(series->rowView(port), "Description").isEmpty());
    series->rowView(port)->findChild<QCheckBox*>(QStringLiteral("Tick"))->setChecked(true);
    m_sims[0]->stop();
    QTRY_VERIFY(!series->rowView(port));
}

// Closing while a row works asks; No keeps the bench running, Yes stops every row as Stop
// does (the line in flight, "+rb") and then closes.
void tst_serieswindow::close_whileRowWorks_asksFirst_yesStopsCleanly() {
    QVERIFY(startSims({{"--no-pace", "--late-line", "+p= 5000 every"}, {"--no-pace"}}));
    TSeriesForm* series = open();
    QVERIFY(series);
    m_rig->window->ShowSettings(FarFromDefaults());
    QVERIFY(tick(series));
    series->form()->BtnStart->click();
    SeriesRow* late = series->bench()->row(m_sims[0]->portName());
    QTRY_COMPARE_WITH_TIMEOUT(late->stage(), SeriesSequence::Stage::Writing, kModuleMs);

    m_rig->prompts.answerQuestion(false);
    QVERIFY(!series->close());
    QCOMPARE(m_rig->prompts.questions.size(), 1);
    QVERIFY(series->isVisible());
    QVERIFY(series->bench()->working());

    m_rig->prompts.answerQuestion(true);
    series->close();
    QCOMPARE(m_rig->prompts.questions.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!series->isVisible(), kModuleMs);
    QVERIFY(!series->bench());
    for (const auto& sim : m_sims)
        QVERIFY2(sim->waitForReceivedLine(QStringLiteral("+rb"), 3000),
                 qPrintable(sim->received().join(u' ')));
    QVERIFY(m_rig->window->isVisible());
}

QTEST_MAIN(tst_serieswindow)
#include "tst_serieswindow.moc"

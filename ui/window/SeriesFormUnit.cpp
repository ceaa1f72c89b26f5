#include "ui/window/SeriesFormUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

#include "device/COMUtils.h"
#include "settings/SafeFile.h"
#include "settings/SettingsHistory.h"
#include "ui/SeriesLabels.h"
#include "ui/window/common/Prompts.h"
#include "ui_SeriesFormUnit.h"

namespace {

constexpr int kPortWatchMs = 1000;
constexpr char kIniFilter[] = "Ini File|*.ini";
constexpr char kCsvFilter[] = "CSV|*.csv";

}  // namespace

TSeriesForm::TSeriesForm(ProfileSource mainSettings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      ui(std::make_unique<Ui::TSeriesForm>()),
      m_mainSettings(std::move(mainSettings)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TSeriesForm"));
    connect(ui->RBProfileFile, &QRadioButton::toggled, this, &TSeriesForm::refreshControls);
    connect(ui->RBLabelCount, &QRadioButton::toggled, this, &TSeriesForm::refreshControls);
    connect(ui->BtnProfileFile, &QPushButton::clicked, this, &TSeriesForm::BtnProfileFileClick);
    connect(ui->BtnStart, &QPushButton::clicked, this, &TSeriesForm::BtnStartClick);
    connect(ui->BtnStop, &QPushButton::clicked, this, &TSeriesForm::BtnStopClick);
    connect(ui->BtnSaveReport, &QPushButton::clicked, this, &TSeriesForm::BtnSaveReportClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_portWatch, &QTimer::timeout, this, &TSeriesForm::lookAtPorts);
    refreshPorts();
    retranslate();
    refreshControls();
}

TSeriesForm::~TSeriesForm() {
    // A look at the ports still running posts to this window: it ends first.
    m_portLook.waitForDone();
    for (SeriesRowView* view : m_views) view->follow(nullptr);
    m_bench.reset();
}

SeriesRowView* TSeriesForm::rowView(const QString& port) const {
    return m_views.value(port, nullptr);
}

void TSeriesForm::refreshPorts() {
    std::vector<std::string> names;
    ListPorts(names);
    std::vector<std::string> fresh;
    for (const std::string& name : names) {
        if (!m_views.contains(QString::fromStdString(name))) fresh.push_back(name);
    }
    applyPorts(names, DescribePorts(fresh));
}

void TSeriesForm::lookAtPorts() {
    // The system's list takes tens of milliseconds to read: on a thread of its own, so that the
    // rows' exchanges are not held up every second.
    if (m_lookingAtPorts) return;
    m_lookingAtPorts = true;
    QStringList known = m_views.keys();
    m_portLook.start([this, known = std::move(known)] {
        std::vector<std::string> names;
        ListPorts(names);
        std::vector<std::string> fresh;
        for (const std::string& name : names) {
            if (!known.contains(QString::fromStdString(name))) fresh.push_back(name);
        }
        QList<PortDetails> details = DescribePorts(fresh);
        QMetaObject::invokeMethod(
            this,
            [this, names = std::move(names), details = std::move(details)] {
                m_lookingAtPorts = false;
                applyPorts(names, details);
            },
            Qt::QueuedConnection);
    });
}

void TSeriesForm::applyPorts(const std::vector<std::string>& names,
                             const QList<PortDetails>& fresh) {
    QStringList listed;
    for (const std::string& name : names) listed << QString::fromStdString(name);
    for (const PortDetails& port : fresh) {
        if (m_views.contains(port.name)) continue;
        auto* view = new SeriesRowView(port, ui->RowsPanel);
        view->setLabelTyped(ui->RBLabelTyped->isChecked());
        // Sorted by name, before the spacer that keeps the rows at the top.
        auto* layout = static_cast<QVBoxLayout*>(ui->RowsPanel->layout());
        int at = 0;
        for (const SeriesRowView* other : m_views) at += other->port() < port.name ? 1 : 0;
        layout->insertWidget(at + 1, view);
        m_views.insert(port.name, view);
        connect(view, &SeriesRowView::startAsked, this, [this, view] { startRow(view); });
        connect(view, &SeriesRowView::tickChanged, this, [this, view] {
            // An adapter ticked while the bench runs joins it, and starts at its own Start:
            // a tick is no command to write a module.
            if (view->ticked() && m_bench && !view->row()) joinBench(view, false);
            refreshControls();
        });
    }
    // A port that has gone keeps its row while the bench holds it: the adapter may come back.
    for (auto it = m_views.begin(); it != m_views.end();) {
        SeriesRowView* view = *it;
        const bool there = listed.contains(it.key());
        view->setGone(!there);
        if (!there && !view->row()) {
            delete view;
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    ui->LblNoPorts->setVisible(m_views.isEmpty());
}

bool TSeriesForm::prepareSetup(SeriesSetup& setup) {
    Prompts& prompts = Prompts::current();
    if (ui->RBProfileFile->isChecked()) {
        const QString path = ui->EdProfileFile->text().trimmed();
        if (path.isEmpty()) {
            prompts.message(this, MessageKind::Error, tr("Выберите файл настроек"));
            return false;
        }
        const SeriesProfileLoad load = LoadSeriesProfile(path);
        if (!load.ok()) {
            prompts.message(this, MessageKind::Error, load.error);
            return false;
        }
        setup.profile = load.set;
    } else {
        setup.profile = m_mainSettings ? m_mainSettings() : DeviceSettings::Defaults();
        if (const QString refusal = CheckSeriesProfile(setup.profile); !refusal.isEmpty()) {
            prompts.message(this, MessageKind::Error, refusal);
            return false;
        }
    }
    if (ui->CBImage->currentIndex() > 0) {
        const SeriesImage image = PrepareSeriesImage(ui->CBImage->currentIndex() == 1);
        if (!image.ok()) {
            prompts.message(this, MessageKind::Error, image.error);
            return false;
        }
        setup.blockLines = image.blockLines;
    }
    if (ui->RBLabelCount->isChecked() &&
        !SeriesLabels::Counts(ui->EdLabelStart->text().trimmed())) {
        prompts.message(this, MessageKind::Error,
                        tr("Метка %1 не оканчивается цифрой: по порядку считать нечего")
                            .arg(ui->EdLabelStart->text().trimmed()));
        return false;
    }
    setup.verify = ui->ChkVerify->isChecked();
    setup.loop = true;
    setup.timing = m_timing;
    setup.historyFolder = SettingsHistory::DefaultFolder();
    return true;
}

void TSeriesForm::BtnStartClick() {
    if (m_bench) return;
    const bool anyTicked = std::any_of(m_views.begin(), m_views.end(),
                                       [](const SeriesRowView* v) { return v->ticked(); });
    if (!anyTicked) {
        Prompts::current().message(this, MessageKind::Error,
                                   tr("Отметьте адаптеры, к которым подключены приборы"));
        return;
    }
    SeriesSetup setup;
    if (!prepareSetup(setup)) return;
    // An upload cut short leaves a module in its bootloader: nothing goes out before the user
    // agrees.
    if (!setup.blockLines.isEmpty() &&
        !Prompts::current().askYesNo(
            this, tr("Прошить приборы на отмеченных адаптерах (%1) и записать в них настройки?\n\n"
                     "Прибор, отключённый во время прошивки, останется в режиме загрузчика.")
                      .arg(ui->CBImage->currentText())))
        return;
    m_bench = std::make_unique<SeriesBench>(setup);
    if (ui->RBLabelCount->isChecked()) m_bench->countLabelsFrom(ui->EdLabelStart->text().trimmed());
    connect(m_bench.get(), &SeriesBench::recordAdded, this, [this](const SeriesRecord& record) {
        ++(record.outcome == SeriesSequence::Outcome::Passed ? m_done : m_failed);
        showCounts();
    });
    connect(m_bench.get(), &SeriesBench::reportFailed, this,
            [this](const QString& message) { ui->LblReport->setText(message); });
    connect(m_bench.get(), &SeriesBench::stopped, this, &TSeriesForm::onBenchStopped);
    for (SeriesRowView* view : m_views) {
        if (view->ticked()) joinBench(view, true);
    }
    refreshControls();
}

void TSeriesForm::joinBench(SeriesRowView* view, bool start) {
    SeriesRow* row = m_bench->addRow(view->port(), [view] { return view->takeTypedLabel(); });
    view->follow(row);
    if (start)
        row->start();
    else
        view->showAwaitingStart();
    refreshControls();
}

void TSeriesForm::startRow(SeriesRowView* view) {
    if (view->row()) view->row()->start();
}

void TSeriesForm::BtnStopClick() {
    if (!m_bench) return;
    ui->BtnStop->setEnabled(false);
    m_bench->stop();
}

void TSeriesForm::onBenchStopped() {
    // The rows keep showing how their last module went; the next Start is a bench anew.
    for (SeriesRowView* view : m_views) view->follow(nullptr);
    for (auto it = m_views.begin(); it != m_views.end();) {
        if ((*it)->gone()) {
            delete *it;
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }
    m_bench.release()->deleteLater();
    refreshControls();
    if (m_exitWhenStopped) {
        const std::function<void()> exit = std::move(m_exitWhenStopped);
        m_exitWhenStopped = nullptr;
        exit();
        return;
    }
    if (m_closeWhenStopped) {
        m_closeWhenStopped = false;
        close();
    }
}

void TSeriesForm::stopForExit(std::function<void()> stopped) {
    if (!m_bench) {
        stopped();
        return;
    }
    if (m_exitWhenStopped) {
        m_bench->stopNow();
        return;
    }
    m_exitWhenStopped = std::move(stopped);
    m_bench->stop();
}

void TSeriesForm::BtnSaveReportClick() {
    const SeriesDayReport day;
    const QString path = day.pathOf(QDate::currentDate());
    QByteArray bytes;
    if (ReadWholeFile(path, bytes) || bytes.isEmpty()) {
        Prompts::current().message(this, MessageKind::Information,
                                   tr("За сегодня в отчёте ещё нет ни одного прибора"));
        return;
    }
    FileDialogSpec spec;
    spec.title = tr("Сохранить отчёт");
    spec.folder = QDir::homePath();
    spec.filter = QString::fromLatin1(kCsvFilter);
    spec.defaultSuffix = QStringLiteral("csv");
    spec.proposedName = QFileInfo(path).fileName();
    const QString target = Prompts::current().saveFileName(this, spec);
    if (target.isEmpty()) return;
    if (const std::optional<FileError> error = SaveWholeFile(target, bytes)) {
        Prompts::current().message(this, MessageKind::Error,
                                   tr("Не удалось сохранить отчёт %1: %2")
                                       .arg(QDir::toNativeSeparators(error->path), error->reason));
    }
}

void TSeriesForm::BtnProfileFileClick() {
    FileDialogSpec spec;
    spec.title = tr("Файл настроек для приборов");
    spec.folder = QFileInfo(ui->EdProfileFile->text()).absolutePath();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString chosen = Prompts::current().openFileName(this, spec);
    if (!chosen.isEmpty()) ui->EdProfileFile->setText(QDir::toNativeSeparators(chosen));
}

void TSeriesForm::showCounts() {
    ui->LblCounter->setText(SeriesCountsText(m_done, m_failed));
    const QString day = QDir::toNativeSeparators(SeriesDayReport().pathOf(QDate::currentDate()));
    ui->LblReport->setText(tr("Отчёт за день: %1").arg(day));
}

void TSeriesForm::refreshControls() {
    const bool running = m_bench != nullptr;
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->GroupProfile, ui->GroupLabels, ui->BtnStart})
        control->setEnabled(!running);
    ui->BtnStop->setEnabled(running && !m_bench->rows().isEmpty());
    ui->EdProfileFile->setEnabled(ui->RBProfileFile->isChecked());
    ui->BtnProfileFile->setEnabled(ui->RBProfileFile->isChecked());
    ui->EdLabelStart->setEnabled(ui->RBLabelCount->isChecked());
    for (SeriesRowView* view : m_views) {
        view->setLabelTyped(ui->RBLabelTyped->isChecked());
        // A row of the bench stays ticked while it runs; others may join it.
        view->setTickable(!view->row());
    }
}

void TSeriesForm::retranslate() {
    showCounts();
    for (SeriesRowView* view : m_views) view->retranslate();
}

void TSeriesForm::closeEvent(QCloseEvent* event) {
    if (!m_bench) {
        event->accept();
        return;
    }
    // Closed once every row has stopped; a row at work is not stopped without a question.
    event->ignore();
    if (m_closeWhenStopped) return;
    if (working() &&
        !Prompts::current().askYesNo(
            this, tr("Идёт настройка приборов. Остановить все адаптеры и закрыть окно?")))
        return;
    m_closeWhenStopped = true;
    ui->BtnStop->setEnabled(false);
    m_bench->stop();
}

void TSeriesForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshPorts();
    m_portWatch.start(kPortWatchMs);
}

void TSeriesForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_portWatch.stop();
}

void TSeriesForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        retranslate();
    }
}

void TSeriesForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Hands stay off the mouse: Enter starts the row that has the focus, else the only one
        // that waits.
        SeriesRowView* waiting = nullptr;
        int count = 0;
        for (SeriesRowView* view : m_views) {
            if (view->row() && view->row()->phase() == SeriesRow::Phase::Waiting) {
                waiting = view;
                ++count;
            }
        }
        if (count == 1) {
            startRow(waiting);
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

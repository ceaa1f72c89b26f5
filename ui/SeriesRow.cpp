#include "ui/SeriesRow.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include "firmware/UploadSequence.h"
#include "settings/SettingsHistory.h"

namespace {

// Beyond the longest a command takes: a worker always reports, this only catches one that
// does not.
constexpr int kGuardMarginMs = 10000;

}  // namespace

SeriesRow::SeriesRow(QString port, SeriesSetup setup, LabelSource labels, Records records,
                     QObject* parent)
    : QObject(parent),
      m_port(std::move(port)),
      m_setup(std::move(setup)),
      m_labels(std::move(labels)),
      m_records(records) {
    m_clock.start();
    m_guard.setSingleShot(true);
    m_probeTimer.setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, &SeriesRow::onGuard);
    connect(&m_probeTimer, &QTimer::timeout, this, &SeriesRow::probe);
    connect(&m_owner, &WorkerOwner::notified, this, &SeriesRow::onNotified);
    connect(&m_owner, &WorkerOwner::commandEnded, this, &SeriesRow::onCommandEnded);
    connect(&m_owner, &WorkerOwner::released, this, &SeriesRow::onReleased);
    connect(&m_upload, &DeviceReceiver::notified, this, &SeriesRow::onUploadNotified);
}

SeriesRow::~SeriesRow() = default;

QString SeriesRow::NextModuleText() {
    return QCoreApplication::translate("SeriesRow", "Подключите следующий прибор");
}

QString SeriesRow::ModuleGoneText() {
    return QCoreApplication::translate("SeriesRow", "Прибор отключён");
}

SeriesSequence::Stage SeriesRow::stage() const {
    return m_sequence ? m_sequence->stage() : SeriesSequence::Stage::Done;
}

void SeriesRow::enter(Phase phase) {
    m_phase = phase;
    emit changed();
}

void SeriesRow::start() {
    if (m_stopRequested) return;
    if (m_phase != Phase::Idle && m_phase != Phase::Waiting) return;
    m_probeTimer.stop();
    m_guard.stop();
    m_watch.reset();
    m_mode = Mode::None;
    m_sequence.reset();
    m_label.clear();
    m_position = 0;
    m_maximum = 0;
    enter(Phase::Working);
    // The probing worker ends without a word: the module just found gets none.
    afterRelease(false, [this] { beginCourse(); });
}

void SeriesRow::beginCourse() {
    ++m_course;
    if (m_stopRequested) {
        enter(Phase::Stopped);
        emit stopped();
        return;
    }
    SeriesSequence::Plan plan;
    plan.profile = m_setup.profile;
    plan.blockCount = static_cast<int>(m_setup.blockLines.size());
    plan.verify = m_setup.verify;
    plan.speed = m_setup.speed;
    plan.port = m_port;
    m_sequence.emplace(plan);
    m_backupPath.clear();
    m_log.Clear();
    m_mode = Mode::Job;
    apply(m_sequence->start());
}

void SeriesRow::apply(const SeriesSequence::Step& step) {
    // The label first: the stage it is found in is told with it.
    if (step.moduleFound) {
        m_label = m_labels ? m_labels() : QString();
        emit moduleFound(m_label, m_sequence->version());
    }
    if (step.stage != m_shownStage) {
        m_shownStage = step.stage;
        if (step.stage != SeriesSequence::Stage::Done) emit stageEntered(step.stage);
    }
    if (step.setVerBef33 && m_owner.worker()) m_owner.worker()->setVerBef33(step.verBef33);
    if (step.maximum > 0 && (step.position != m_position || step.maximum != m_maximum)) {
        m_position = step.position;
        m_maximum = step.maximum;
        emit progress(m_position, m_maximum);
    }
    if (step.written) keepWrite();
    emit changed();
    if (step.backup) {
        keepBackup(*step.backup);
        return;
    }
    if (step.finished) {
        finishModule();
        return;
    }
    if (step.startSpeed > 0) {
        const int speed = step.startSpeed;
        afterRelease(true, [this, speed] { startWorker(speed); });
        return;
    }
    if (step.upload) {
        give(UploadSequence::commandOf(*step.upload, m_setup.blockLines, m_upload.handle()), 1);
        return;
    }
    if (step.command.code != 0) give(step.command, step.command.transactions());
}

void SeriesRow::give(const WorkerCommand& command, int transactions) {
    const ExchangeTiming& timing =
        m_mode == Mode::Probe ? ProbeTiming(m_setup.timing) : m_setup.timing;
    m_guard.start(transactions * timing.TransactionMs() + kGuardMarginMs);
    m_owner.give(command);
}

void SeriesRow::startWorker(int speed) {
    if (m_mode == Mode::Job) {
        m_owner.setLog([this](TCOMThread*, const QString& aLog, const QString& aDir) {
            m_log.Log(aLog, aDir);
        });
        m_owner.setTiming(m_setup.timing);
        m_owner.start(m_port, speed);
    } else {
        // Probes are not part of any module's exchange.
        m_owner.setLog({});
        m_owner.setTiming(ProbeTiming(m_setup.timing));
        m_owner.start(m_port, speed);
    }
    m_guard.start(kGuardMarginMs);
}

void SeriesRow::afterRelease(bool goodbye, std::function<void()> next) {
    m_guard.stop();
    m_next = std::move(next);
    if (m_owner.worker()) m_owner.retire(goodbye);
    if (!m_owner.retiring()) onReleased();
}

void SeriesRow::onReleased() {
    if (m_owner.retiring() || m_owner.worker() || !m_next) return;
    const std::function<void()> next = std::move(m_next);
    m_next = nullptr;
    next();
}

void SeriesRow::onNotified(const DeviceNotice& notice) {
    if (m_mode == Mode::Probe) {
        onProbeNotice(notice);
        return;
    }
    if (m_mode != Mode::Job || !m_sequence || m_sequence->finished()) return;
    m_guard.stop();
    apply(m_sequence->onOwnerNotification(notice));
}

void SeriesRow::onUploadNotified(const DeviceNotice& notice) {
    if (m_mode != Mode::Job || !m_sequence || m_sequence->finished()) return;
    m_guard.stop();
    apply(m_sequence->onUploadNotification(notice));
}

void SeriesRow::onCommandEnded() {
    if (m_mode != Mode::Job || !m_sequence || m_sequence->finished()) return;
    if (m_sequence->stage() != SeriesSequence::Stage::Writing) return;
    m_guard.stop();
    apply(m_sequence->onCommandEnded());
}

void SeriesRow::onGuard() {
    if (m_mode == Mode::Probe) {
        heard(NextModuleWatch::Heard::NoPort);
        return;
    }
    if (m_mode == Mode::Job && m_sequence && !m_sequence->finished())
        apply(m_sequence->onNoOutcome());
}

void SeriesRow::keepBackup(const DeviceSettings& set) {
    SettingsHistory* history = m_records.history;
    const QString port = m_port;
    const QString version = m_sequence->version();
    const QString label = m_label;
    const int course = m_course;
    m_records.jobs->run(
        [history, port, version, label, set] {
            QString kept;
            const std::optional<FileError> error =
                history->Record(HistoryEvent::Backup, port, version, set,
                                QDateTime::currentDateTime(), label, &kept);
            if (!error) return FileOutcome{kept, {}};
            return FileOutcome{
                {},
                QCoreApplication::translate("SeriesRow", "Резервная копия не сохранена (%1): %2")
                    .arg(QDir::toNativeSeparators(error->path), error->reason)};
        },
        [row = QPointer<SeriesRow>(this), course](const FileOutcome& kept) {
            // The course may have ended meanwhile (a stop, the adapter gone).
            if (!row || course != row->m_course || !row->m_sequence || row->m_sequence->finished())
                return;
            if (kept.error.isEmpty()) {
                row->m_backupPath = kept.path;
                emit row->backupKept(row->m_backupPath);
            }
            row->apply(row->m_sequence->onBackupKept(kept.error));
        });
}

void SeriesRow::keepWrite() {
    SettingsHistory* history = m_records.history;
    const QString port = m_port;
    const QString version = m_sequence->version();
    const QString label = m_label;
    const DeviceSettings profile = m_setup.profile;
    // The backup holds what matters; a write record that cannot be kept stops nothing.
    m_records.jobs->run([history, port, version, label, profile] {
        history->Record(HistoryEvent::Write, port, version, profile, QDateTime::currentDateTime(),
                        label);
        return FileOutcome{};
    });
}

void SeriesRow::finishModule() {
    m_guard.stop();
    SeriesRecord record;
    record.time = QDateTime::currentDateTime();
    record.adapter = m_port;
    record.label = m_label;
    record.version = m_sequence->version();
    if (m_sequence->backup())
        record.settingsBefore = SettingsBeforeText(*m_sequence->backup(), m_sequence->verBef33());
    record.outcome = m_sequence->outcome();
    record.cause = m_sequence->cause();
    record.backup = m_backupPath;
    m_last = record;
    emit changed();
    emit moduleFinished(record);
    // The module's "+rb"; a device that has gone gets none, its port is only closed.
    afterRelease(true, [this] { afterModule(); });
}

void SeriesRow::afterModule() {
    m_log.Drain();
    m_mode = Mode::None;
    SettingsHistory* history = m_records.history;
    const QString port = m_port;
    const QString version = m_sequence->version();
    const QByteArray log = m_log.Count() > 0 ? m_log.FileBytes(0, m_log.Count() - 1) : QByteArray();
    // What follows once the module's records are on the disk: its log is the last of them.
    m_records.jobs->run(
        [history, port, version, log] {
            if (!log.isEmpty()) history->RecordLog(port, version, log);
            return FileOutcome{};
        },
        [row = QPointer<SeriesRow>(this)](const FileOutcome&) {
            if (row) row->afterRecords();
        });
}

void SeriesRow::afterRecords() {
    if (m_stopRequested) {
        enter(Phase::Stopped);
        emit stopped();
        return;
    }
    if (!m_setup.loop) {
        enter(Phase::Finished);
        emit finished();
        return;
    }
    startWaiting();
}

void SeriesRow::startWaiting() {
    m_watch.emplace(AbsentMs(m_setup.timing));
    m_mode = Mode::Probe;
    enter(Phase::Waiting);
    emit waitingForNext();
    startProbing();
}

void SeriesRow::startProbing() {
    if (m_mode != Mode::Probe) return;
    startWorker(m_setup.speed);
}

void SeriesRow::probe() {
    // A worker still ending restarts the probes once it has.
    if (m_mode != Mode::Probe || m_owner.retiring()) return;
    if (!m_owner.worker()) {
        startProbing();
        return;
    }
    give(WorkerCommand::readVersion(), 2);
}

void SeriesRow::onProbeNotice(const DeviceNotice& notice) {
    if (notice.code != ntPortOpened && notice.code != ntPortFailed &&
        notice.code != ntVersionRead && notice.code != ntExchangeError)
        return;
    m_guard.stop();
    switch (notice.code) {
        case ntPortOpened:
            give(WorkerCommand::readVersion(), 2);
            return;
        case ntPortFailed:
            heard(NextModuleWatch::Heard::NoPort);
            return;
        case ntVersionRead:
            heard(NextModuleWatch::Heard::Answer);
            return;
        case ntExchangeError:
            switch (notice.failure) {
                case ExchangeFailure::Silent:
                    heard(NextModuleWatch::Heard::Silence);
                    return;
                case ExchangeFailure::NoVersion:  // "+sp" was confirmed
                    heard(NextModuleWatch::Heard::Answer);
                    return;
                case ExchangeFailure::NoConfirmation:
                    heard(NextModuleWatch::Heard::Noise);
                    return;
                case ExchangeFailure::DeviceGone:
                case ExchangeFailure::None:
                    heard(NextModuleWatch::Heard::NoPort);
                    return;
            }
            return;
        default:
            return;
    }
}

void SeriesRow::heard(NextModuleWatch::Heard what) {
    if (m_mode != Mode::Probe || !m_watch) return;
    const NextModuleWatch::State before = m_watch->state();
    const NextModuleWatch::State now = m_watch->onProbe(what, m_clock.elapsed());
    if (now == NextModuleWatch::State::Gone && before != now) emit moduleGone();
    if (now == NextModuleWatch::State::Arrived) {
        start();
        return;
    }
    const int interval = ProbeIntervalMs(m_setup.timing);
    if (what == NextModuleWatch::Heard::NoPort) {
        m_probeTimer.stop();
        // Opened again later: the adapter may come back.
        afterRelease(false, [this, interval] {
            if (m_mode == Mode::Probe) m_probeTimer.start(interval);
        });
        return;
    }
    m_probeTimer.start(interval);
}

void SeriesRow::stop() {
    if (m_stopRequested) return;
    m_stopRequested = true;
    switch (m_phase) {
        case Phase::Idle:
        case Phase::Finished:
            enter(Phase::Stopped);
            emit stopped();
            return;
        case Phase::Stopped:
            return;
        case Phase::Waiting:
            m_probeTimer.stop();
            m_mode = Mode::None;
            emit changed();
            afterRelease(false, [this] {
                enter(Phase::Stopped);
                emit stopped();
            });
            return;
        case Phase::Working:
            // Before its course began (a probing worker still ending), the row stops there.
            if (m_sequence && !m_sequence->finished()) {
                apply(m_sequence->stop());
            } else {
                emit changed();
            }
            return;
    }
}

void SeriesRow::stopNow() {
    if (!m_stopRequested) {
        stop();
        return;
    }
    if (m_phase == Phase::Working && m_sequence && !m_sequence->finished())
        apply(m_sequence->stop());
}

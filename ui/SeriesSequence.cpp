#include "ui/SeriesSequence.h"

#include <QCoreApplication>

#include "device/ExchangeMessages.h"
#include "device/VersionRules.h"
#include "firmware/RecoverySequence.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsExchange.h"

namespace {

QString Joined(const QStringList& parts) {
    QStringList shown;
    for (const QString& part : parts) {
        if (!part.isEmpty()) shown << part;
    }
    return shown.join(QStringLiteral(" — "));
}

// "caption: written X, read Y" for each entry, after the headline, on one line.
QString DifferencesLine(const QList<SettingsDifference>& differences) {
    QStringList lines = DifferenceLines(differences);
    const QString headline = lines.takeFirst();
    for (QString& line : lines) line = line.trimmed();
    return headline + u' ' + lines.join(QStringLiteral("; "));
}

}  // namespace

QString SeriesSequence::StageText(Stage stage) {
    switch (stage) {
        case Stage::Connecting:
            return QCoreApplication::translate("SeriesSequence", "Подключение");
        case Stage::DetectingSpeed:
            return QCoreApplication::translate("SeriesSequence", "Определение скорости");
        case Stage::ReadingBackup:
            return QCoreApplication::translate("SeriesSequence", "Чтение настроек прибора");
        case Stage::Flashing:
            return QCoreApplication::translate("SeriesSequence", "Прошивка");
        case Stage::Reconnecting:
            return QCoreApplication::translate("SeriesSequence", "Подключение после прошивки");
        case Stage::Writing:
            return QCoreApplication::translate("SeriesSequence", "Запись настроек");
        case Stage::Verifying:
            return QCoreApplication::translate("SeriesSequence", "Проверка записанных настроек");
        case Stage::Done:
            break;
    }
    return QCoreApplication::translate("SeriesSequence", "Завершено");
}

QString SeriesSequence::OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed:
            return QCoreApplication::translate("SeriesSequence", "Успешно");
        case Outcome::Failed:
            return QCoreApplication::translate("SeriesSequence", "Ошибка");
        case Outcome::Stopped:
            return QCoreApplication::translate("SeriesSequence", "Остановлено");
        case Outcome::None:
            break;
    }
    return {};
}

SeriesSequence::SeriesSequence(Plan plan) : m_plan(std::move(plan)), m_speed(m_plan.speed) {}

QString SeriesSequence::version() const {
    if (!m_firstVersion.isEmpty() && m_version != m_firstVersion)
        return m_firstVersion + QStringLiteral(" → ") + m_version;
    return m_version;
}

SeriesSequence::Step SeriesSequence::current() const {
    Step step;
    step.stage = m_stage;
    step.finished = finished();
    step.outcome = m_outcome;
    step.cause = m_cause;
    return step;
}

SeriesSequence::Step SeriesSequence::finish(Outcome outcome, const QString& why) {
    const Stage at = m_stage;
    m_stage = Stage::Done;
    m_outcome = outcome;
    if (outcome != Outcome::Passed) m_cause = StageText(at) + QStringLiteral(": ") + why;
    return current();
}

SeriesSequence::Step SeriesSequence::connectAt(int speed, Stage stage) {
    m_speed = speed;
    m_stage = stage;
    // The first connection reads the backup; the one after the upload only the version.
    m_connection = ConnectionSequence(speed == kFirmwareSpeed, stage == Stage::Connecting);
    Step step = current();
    step.startSpeed = speed;
    return step;
}

SeriesSequence::Step SeriesSequence::start() {
    if (m_stage != Stage::Connecting || m_speed != m_plan.speed) return current();
    return connectAt(m_plan.speed, Stage::Connecting);
}

SeriesSequence::Step SeriesSequence::afterConnection(const ConnectionSequence::Step& connection,
                                                     const DeviceNotice& notice) {
    if (connection.versionRead) {
        m_version = connection.version;
        m_verBef33 = connection.generation.verBef33;
        if (!m_found) m_firstVersion = m_version;
    }
    Step step = current();
    switch (connection.state) {
        case ConnectionSequence::State::Opening:
            return step;
        case ConnectionSequence::State::ReadingVersion:
            step.command = WorkerCommand::readVersion();
            return step;
        case ConnectionSequence::State::DetectingSpeed:
            if (m_stage == Stage::Connecting) m_stage = Stage::DetectingSpeed;
            step = current();
            step.command = WorkerCommand::detectSpeed(connection.skipSpeed);
            return step;
        case ConnectionSequence::State::Lost: {
            // The module runs at another speed: the course goes on there, once.
            if (connection.foundSpeed > 0 && m_stage == Stage::DetectingSpeed && !m_detected) {
                m_detected = true;
                return connectAt(connection.foundSpeed, Stage::Connecting);
            }
            QString why = MessageLine(connection.message);
            if (connection.mayBeInBootloader)
                why = Joined({why, RecoverySequence::RecoveryRoadText(m_plan.port)});
            return fail(why);
        }
        case ConnectionSequence::State::ReadingSettings:
            m_stage = Stage::ReadingBackup;
            step = current();
            step.moduleFound = !m_found;
            m_found = true;
            step.setVerBef33 = true;
            step.verBef33 = m_verBef33;
            step.command = WorkerCommand::readSettings();
            return step;
        case ConnectionSequence::State::Ready:
            break;
    }
    if (m_stage == Stage::Reconnecting) {
        if (!connection.versionRead) return step;
        return writeProfile();
    }
    if (!connection.settingsRead) return step;
    DeviceSettings set = DeviceSettings::Defaults();
    const DecodeResult decoded = DecodeSettings(notice.strings, m_verBef33, set);
    if (!decoded.ok()) return fail(Joined({ReadErrorText(), decoded.describe()}));
    m_backup = set;
    step = current();
    step.backup = set;
    return step;
}

SeriesSequence::Step SeriesSequence::onOwnerNotification(const DeviceNotice& notice) {
    const int code = notice.code;
    switch (m_stage) {
        case Stage::Connecting:
        case Stage::DetectingSpeed:
        case Stage::ReadingBackup:
        case Stage::Reconnecting:
            // The backup waits to be kept: nothing is given meanwhile.
            if (m_backup && m_stage == Stage::ReadingBackup) {
                if (code == ntExchangeError) return fail(ExchangeErrorMessage(notice.failure));
                return current();
            }
            return afterConnection(
                m_connection.onNotification(code, ConnectionSequence::FactsOf(notice)), notice);
        case Stage::Flashing:
            // The adapter went while the worker was between two upload commands.
            if (code == ntExchangeError) {
                return fail(Joined({UploadSequence::Message(UploadSequence::WorkerLost),
                                    FailureCauseText(notice.failure),
                                    RecoverySequence::LeftInBootloaderText(),
                                    RecoverySequence::RecoveryRoadText(m_plan.port)}));
            }
            return current();
        case Stage::Writing:
            if (code == ntExchangeError)
                return fail(MessageLine(ExchangeErrorMessage(notice.failure)));
            return current();
        case Stage::Verifying:
            if (code == ntExchangeError)
                return fail(MessageLine(ExchangeErrorMessage(notice.failure)));
            if (code == ntSettingsRead) return verify(notice);
            return current();
        case Stage::Done:
            break;
    }
    return current();
}

SeriesSequence::Step SeriesSequence::onBackupKept(const QString& error) {
    if (m_stage != Stage::ReadingBackup || !m_backup) return current();
    if (!error.isEmpty()) return fail(error);
    if (m_plan.blockCount <= 0) return writeProfile();
    if (m_speed != kFirmwareSpeed) {
        m_stage = Stage::Flashing;
        return fail(Joined({UploadSequence::SpeedRefusedMessage(), SpeedFoundText(m_speed)}));
    }
    if (!GenerationOf(m_version).canFlash) {
        m_stage = Stage::Flashing;
        return fail(UploadSequence::VersionRefusedMessage(m_version));
    }
    m_stage = Stage::Flashing;
    m_upload.emplace(m_plan.blockCount);
    return uploadStep(m_upload->start());
}

SeriesSequence::Step SeriesSequence::writeProfile() {
    m_stage = Stage::Writing;
    const WritePlan plan = PlanWrite(m_plan.profile, m_verBef33);
    if (!plan.ok()) return fail(MessageLine(plan.refusal()));
    Step step = current();
    step.setVerBef33 = true;
    step.verBef33 = m_verBef33;
    step.command = WorkerCommand::writeSettings(plan.strings);
    return step;
}

SeriesSequence::Step SeriesSequence::onCommandEnded() {
    if (m_stage != Stage::Writing) return current();
    if (!m_plan.verify) {
        Step step = finish(Outcome::Passed, {});
        step.written = true;
        return step;
    }
    m_stage = Stage::Verifying;
    Step step = current();
    step.written = true;
    step.command = WorkerCommand::readSettings();
    return step;
}

SeriesSequence::Step SeriesSequence::verify(const DeviceNotice& notice) {
    DeviceSettings back = DeviceSettings::Defaults();
    const DecodeResult decoded = DecodeSettings(notice.strings, m_verBef33, back);
    if (!decoded.ok()) return fail(Joined({ReadErrorText(), decoded.describe()}));
    const QList<SettingsDifference> differences = CompareSettings(m_plan.profile, back, m_verBef33);
    if (!differences.isEmpty()) return fail(DifferencesLine(differences));
    return finish(Outcome::Passed, {});
}

SeriesSequence::Step SeriesSequence::uploadStep(const UploadSequence::Step& upload) {
    if (!upload.finished) {
        Step step = current();
        step.upload = upload;
        step.position = upload.position;
        step.maximum = upload.maximum;
        return step;
    }
    if (upload.result == UploadSequence::Ok) {
        if (m_stopping)
            return finish(Outcome::Stopped,
                          Joined({InterruptedText(), UploadSequence::Message(upload.result)}));
        // "+rb" takes the module out of its bootloader into the new firmware.
        return connectAt(kFirmwareSpeed, Stage::Reconnecting);
    }
    return fail(Joined({UploadSequence::Message(upload.result),
                        m_deviceGone ? FailureCauseText(ExchangeFailure::DeviceGone) : QString(),
                        RecoverySequence::LeftInBootloaderText(),
                        RecoverySequence::RecoveryRoadText(m_plan.port)}));
}

SeriesSequence::Step SeriesSequence::onUploadNotification(const DeviceNotice& notice) {
    if (m_stage != Stage::Flashing || !m_upload) return current();
    // Only block commands are answered ntBlockOk.
    if (notice.code == ntBlockOk) ++m_blocksWritten;
    m_deviceGone = notice.deviceGone;
    const UploadSequence::Step upload = m_upload->onNotification(notice.code);
    if (m_stopping && !upload.finished) return stop();
    return uploadStep(upload);
}

SeriesSequence::Step SeriesSequence::stop() {
    if (finished()) return current();
    if (m_stage == Stage::Flashing && m_upload && !m_stopping) {
        // The block on the line is answered first.
        m_stopping = true;
        return current();
    }
    m_stopping = true;
    if (m_stage == Stage::Flashing) {
        return finish(Outcome::Stopped,
                      Joined({InterruptedText(),
                              UploadSequence::StoppedMessage(m_blocksWritten, m_plan.blockCount),
                              RecoverySequence::LeftInBootloaderText(),
                              RecoverySequence::RecoveryRoadText(m_plan.port)}));
    }
    if (m_stage == Stage::Writing) {
        return finish(
            Outcome::Stopped,
            Joined({InterruptedText(),
                    QCoreApplication::translate(
                        "SeriesSequence", "в приборе может быть смесь новых и прежних настроек")}));
    }
    return finish(Outcome::Stopped, InterruptedText());
}

SeriesSequence::Step SeriesSequence::onNoOutcome() {
    if (finished()) return current();
    if (m_stage == Stage::Flashing)
        return fail(Joined({NoOutcomeText(), RecoverySequence::LeftInBootloaderText(),
                            RecoverySequence::RecoveryRoadText(m_plan.port)}));
    return fail(NoOutcomeText());
}

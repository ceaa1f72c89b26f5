#include "firmware/RecoverySequence.h"

#include <QCoreApplication>

#include "device/DeviceEvents.h"
#include "device/DeviceNotice.h"
#include "device/ExchangeMessages.h"
#include "device/VersionRules.h"
#include "device/WorkerCommand.h"

RecoverySequence::RecoverySequence(int blockCount) : m_upload(blockCount) {}

bool RecoverySequence::IsError(int result) {
    return result != UploadSequence::Ok && result != NotNeeded;
}

QString RecoverySequence::LeftInBootloaderText() {
    return QCoreApplication::translate("RecoverySequence",
                                       "Прибор может остаться в режиме загрузчика");
}

QString RecoverySequence::RecoveryRoadText(const QString& port) {
    return QCoreApplication::translate(
               "RecoverySequence",
               "Восстановление прошивки: меню «Соединение → Восстановить прошивку…» или "
               "ulvarn-cli flash --recover --port %1 --lang ru|en")
        .arg(port);
}

QString RecoverySequence::NotNeededMessage(const QString& version, bool versionGiven) {
    const QString text = QCoreApplication::translate(
        "RecoverySequence", "Восстановление прошивки не нужно: прибор отвечает своей прошивкой");
    if (!versionGiven) {
        return JoinMessage(
            text,
            {FailureCauseText(ExchangeFailure::NoVersion),
             QCoreApplication::translate(
                 "RecoverySequence", "Прошивка невозможна, пока прибор не сообщает свою версию.")});
    }
    const QString held =
        QCoreApplication::translate("RecoverySequence", "Версия прибора: %1").arg(version);
    if (GenerationOf(version).canFlash) {
        return JoinMessage(
            text, {held, QCoreApplication::translate("RecoverySequence",
                                                     "Прошейте его обычной загрузкой прошивки.")});
    }
    return JoinMessage(text,
                       {held, QCoreApplication::translate(
                                  "RecoverySequence",
                                  "Прошивка невозможна: прошивать можно только версии ниже 046.")});
}

RecoverySequence::Step RecoverySequence::finish(int result, const QString& message) {
    m_state = State::Done;
    m_result = result;
    Step step;
    step.finished = true;
    step.result = result;
    step.message = message;
    return step;
}

RecoverySequence::Step RecoverySequence::onOwnerNotification(
    int code, const ConnectionSequence::Facts& facts) {
    switch (m_state) {
        case State::Opening:
            if (code == ntPortFailed)
                return finish(PortFailed, PortFailedMessage(facts.openError, facts.port));
            if (code == ntPortOpened) {
                m_state = State::Checking;
                Step step;
                step.portOpened = true;
                step.command = cmdReadVersion;
                return step;
            }
            break;
        case State::Checking:
            if (code == ntVersionRead) {
                Step step = finish(NotNeeded, NotNeededMessage(facts.version, true));
                step.ordinaryUpload = GenerationOf(facts.version).canFlash;
                return step;
            }
            if (code != ntExchangeError) break;
            if (facts.failure == ExchangeFailure::DeviceGone)
                return finish(CheckFailed, ExchangeErrorMessage(ExchangeFailure::DeviceGone));
            // "+sp" confirmed: the firmware answers, only without its version.
            if (facts.failure == ExchangeFailure::NoVersion)
                return finish(NotNeeded, NotNeededMessage(QString(), false));
            m_state = State::Uploading;
            {
                Step step;
                static_cast<UploadSequence::Step&>(step) = m_upload.start();
                step.uploading = true;
                if (step.finished) step.message = UploadSequence::Message(step.result);
                return step;
            }
        case State::Uploading:
        case State::Done:
            break;
    }
    Step step;
    step.finished = finished();
    step.result = result();
    return step;
}

RecoverySequence::Step RecoverySequence::onUploadNotification(int code) {
    Step step;
    if (m_state != State::Uploading) {
        step.finished = finished();
        step.result = result();
        return step;
    }
    static_cast<UploadSequence::Step&>(step) = m_upload.onNotification(code);
    if (step.finished) step.message = UploadSequence::Message(step.result);
    return step;
}

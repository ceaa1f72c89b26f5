#include "device/ConnectionSequence.h"

#include "device/ExchangeMessages.h"

ConnectionSequence::Facts ConnectionSequence::FactsOf(const DeviceNotice& notice) {
    return {notice.port,    notice.openError, notice.version,
            notice.failure, notice.speed,     notice.detectedSpeed};
}

ConnectionSequence::ConnectionSequence(bool firmwareSpeed, bool readSettings)
    : m_firmwareSpeed(firmwareSpeed), m_readSettings(readSettings) {}

ConnectionSequence::Step ConnectionSequence::step() const {
    Step s;
    s.state = m_state;
    return s;
}

ConnectionSequence::Step ConnectionSequence::lose(const QString& message) {
    m_state = State::Lost;
    Step s = step();
    s.message = message;
    return s;
}

ConnectionSequence::Step ConnectionSequence::afterVersionFailure(ExchangeFailure failure,
                                                                 int speed) {
    if (failure != ExchangeFailure::NoConfirmation) {
        // A bootloader hears the firmware speed only; one that keeps silent to "+sp" is told
        // of. A module that confirmed "+sp" runs its firmware.
        const bool bootloader = m_firmwareSpeed && failure == ExchangeFailure::Silent;
        Step s = lose(ConnectFailedMessage(failure, -1, bootloader));
        s.mayBeInBootloader = bootloader;
        return s;
    }
    m_state = State::DetectingSpeed;
    m_versionFailure = failure;
    Step s = step();
    s.command = cmdDetectSpeed;
    s.skipSpeed = speed;
    return s;
}

ConnectionSequence::Step ConnectionSequence::onNotification(int code, const Facts& facts) {
    switch (m_state) {
        case State::Opening:
            if (code == ntPortFailed) return lose(PortFailedMessage(facts.openError, facts.port));
            if (code != ntPortOpened) break;
            m_state = State::ReadingVersion;
            {
                Step s = step();
                s.portOpened = true;
                s.command = cmdReadVersion;
                return s;
            }
        case State::ReadingVersion:
            if (code == ntExchangeError) return afterVersionFailure(facts.failure, facts.speed);
            if (code != ntVersionRead) break;
            m_state = m_readSettings ? State::ReadingSettings : State::Ready;
            {
                Step s = step();
                s.versionRead = true;
                s.version = facts.version;
                s.generation = GenerationOf(facts.version);
                if (m_readSettings) s.command = cmdReadSettings;
                return s;
            }
        case State::DetectingSpeed:
            if (code == ntExchangeError) return lose(ExchangeErrorMessage(facts.failure));
            if (code != ntSpeedDetected) break;
            {
                const bool gone = facts.failure == ExchangeFailure::DeviceGone;
                const ExchangeFailure failure =
                    gone ? ExchangeFailure::DeviceGone : m_versionFailure;
                // No speed confirmed "+sp", the firmware speed among those tried: a
                // bootloader, which answers the firmware's lines without "OK", may be there.
                const bool bootloader = !gone && facts.detectedSpeed == 0;
                Step s = lose(ConnectFailedMessage(failure, facts.detectedSpeed, bootloader));
                s.foundSpeed = gone ? 0 : facts.detectedSpeed;
                s.mayBeInBootloader = bootloader;
                return s;
            }
        case State::ReadingSettings:
        case State::Ready:
            if (code == ntExchangeError) return lose(ExchangeErrorMessage(facts.failure));
            if (code != ntSettingsRead) break;
            m_state = State::Ready;
            {
                Step s = step();
                s.settingsRead = true;
                return s;
            }
        case State::Lost:
            break;
    }
    return step();
}

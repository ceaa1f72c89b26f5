/*
 * Turns each worker notification into the next state and at most one command, without giving the
 * command itself. The caller snapshots the worker with FactsOf, passes that and the code to
 * onNotification, and acts on the returned Step. The current state decides which codes count. Lost
 * has no way out, so another attempt needs a new object.
 */
#include "device/ConnectionSequence.h"

#include "device/ExchangeMessages.h"

ConnectionSequence::Facts ConnectionSequence::FactsOf(const TCOMThread& worker) {
    // Facts is filled by position, so this order must follow its fields; the two speeds are both
    // int, and swapping them would still compile.
    return {worker.Port(),        worker.OpenError(), worker.DevVer(),
            worker.LastFailure(), worker.Speed(),     worker.DetectedSpeed()};
}

ConnectionSequence::ConnectionSequence(bool firmwareSpeed, bool readSettings)
    : m_firmwareSpeed(firmwareSpeed), m_readSettings(readSettings) {}

// Starts from a default Step, so a command, message or flag from one notification never carries
// over to the next.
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
    // Only NoConfirmation is worth a detection. With it, a port opened at 9600 gives
    // cmdDetectSpeed with skipSpeed 9600; Silent ends in Lost at once.
    if (failure != ExchangeFailure::NoConfirmation) return lose(ExchangeErrorMessage(failure));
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
            if (code == ntExchangeError) {
                // A module that hears the line but not "+sp" may sit in its bootloader after
                // an upload was cut short; only an upload at the firmware speed brings it back.
                if (m_firmwareSpeed && facts.failure != ExchangeFailure::DeviceGone) {
                    m_state = State::ProbingBootloader;
                    // Saved because the ntBootFailed branch takes the cause and speed from here,
                    // not from the facts that come with it.
                    m_versionFailure = facts.failure;
                    m_speed = facts.speed;
                    Step s = step();
                    s.command = cmdProbeBootloader;
                    return s;
                }
                return afterVersionFailure(facts.failure, facts.speed);
            }
            if (code != ntVersionRead) break;
            // Without a settings read the connection is Ready at once and the Step carries command
            // 0.
            m_state = m_readSettings ? State::ReadingSettings : State::Ready;
            {
                Step s = step();
                s.versionRead = true;
                s.version = facts.version;
                s.generation = GenerationOf(facts.version);
                if (m_readSettings) s.command = cmdReadSettings;
                return s;
            }
        case State::ProbingBootloader:
            if (code == ntBootFailed) return afterVersionFailure(m_versionFailure, m_speed);
            if (code != ntBootOk) break;
            m_state = State::Bootloader;
            {
                Step s = step();
                s.message = JoinMessage(ExchangeErrorText(), {BootloaderFoundText()});
                return s;
            }
        case State::DetectingSpeed:
            if (code == ntExchangeError) return lose(ExchangeErrorMessage(facts.failure));
            if (code != ntSpeedDetected) break;
            {
                // An adapter unplugged during the detection outranks the stored cause; otherwise
                // the user sees why the version read failed.
                const ExchangeFailure failure = facts.failure == ExchangeFailure::DeviceGone
                                                    ? ExchangeFailure::DeviceGone
                                                    : m_versionFailure;
                // The connection is lost even when a speed answered: detectedSpeed 9600 gives Lost
                // with foundSpeed 9600 and the offer in the message.
                Step s = lose(ExchangeErrorMessage(failure, facts.detectedSpeed));
                s.foundSpeed = failure == ExchangeFailure::DeviceGone ? 0 : facts.detectedSpeed;
                return s;
            }
        case State::ReadingSettings:
        // Ready shares this branch, so later reads also report settingsRead and a later exchange
        // error also ends the connection.
        case State::Ready:
            if (code == ntExchangeError) return lose(ExchangeErrorMessage(facts.failure));
            if (code != ntSettingsRead) break;
            m_state = State::Ready;
            {
                Step s = step();
                s.settingsRead = true;
                return s;
            }
        case State::Bootloader:
            if (code == ntExchangeError) return lose(ExchangeErrorMessage(facts.failure));
            break;
        case State::Lost:
            break;
    }
    return step();
}

/*
 * Turns one notification at a time into a Step: onNotification picks the branch by m_state, moves
 * the state on and fills in what the caller must do next. A failed version read passes to
 * afterVersionFailure and a detection's result to afterDetection, which may lead back to a version
 * read through readVersionAt. What a later step needs stays in members: the speed found, the
 * failure that led to a detection and whether a second speed was already followed. The sequence
 * advances only when the caller carries out the returned command and feeds its notifications back
 * in.
 */
#include "device/ConnectionSequence.h"

#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"

ConnectionSequence::Facts ConnectionSequence::FactsOf(const DeviceNotice& notice) {
    // Filled by position, so the order must match the fields of Facts; speed and detectedSpeed are
    // both int, and swapping them would still compile.
    return {notice.port,    notice.openError, notice.version,
            notice.failure, notice.speed,     notice.detectedSpeed};
}

ConnectionSequence::ConnectionSequence(bool firmwareSpeed, bool readSettings,
                                       SpeedChoice speedChoice)
    : m_firmwareSpeed(firmwareSpeed), m_readSettings(readSettings), m_speedChoice(speedChoice) {}

ConnectionSequence::Step ConnectionSequence::step() const {
    Step s;
    // The other fields keep their defaults, which mean "nothing to do"; callers set m_state before
    // calling this, or the Step would carry the old state.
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
    // Silent, NoVersion and DeviceGone end the connection here, since another speed is worth
    // trying only when bytes arrived without "OK".
    if (failure != ExchangeFailure::NoConfirmation) {
        // A bootloader hears the firmware speed only; one that keeps silent to "+sp" is told
        // of. A module that confirmed "+sp" runs its firmware.
        const bool bootloader = m_firmwareSpeed && failure == ExchangeFailure::Silent;
        // With -1 the message says nothing of speeds; 0 would claim that a detection had run and
        // found none.
        Step s = lose(ConnectFailedMessage(failure, -1, bootloader));
        s.mayBeInBootloader = bootloader;
        return s;
    }
    m_state = State::DetectingSpeed;
    // Kept for afterDetection, whose message names why the version read failed.
    m_versionFailure = failure;
    Step s = step();
    s.command = cmdDetectSpeed;
    s.skipSpeed = speed;
    return s;
}

ConnectionSequence::Step ConnectionSequence::readVersionAt(int speed) {
    // A value above 0 also tells afterDetection that the first detection is over.
    m_lineSpeed = speed;
    // Replaces the constructor's value: found at 19200, a later silence hints at the bootloader;
    // found at 9600, it does not.
    m_firmwareSpeed = speed == kFirmwareSpeed;
    m_state = State::ReadingVersion;
    Step s = step();
    s.command = cmdReadVersion;
    s.lineSpeed = speed;
    return s;
}

ConnectionSequence::Step ConnectionSequence::afterDetection(const Facts& facts) {
    const bool gone = facts.failure == ExchangeFailure::DeviceGone;
    // A vanished device outweighs any speed reported with it.
    const bool found = !gone && facts.detectedSpeed > 0;
    if (m_speedChoice == SpeedChoice::Detected && m_lineSpeed == 0) {
        // The detection before any version read.
        if (found) return readVersionAt(facts.detectedSpeed);
        if (gone) return lose(ExchangeErrorMessage(ExchangeFailure::DeviceGone));
        // Every speed tried, the firmware speed among them: a bootloader may be there.
        Step s = lose(ConnectFailedMessage(ExchangeFailure::None, 0, true));
        s.mayBeInBootloader = true;
        return s;
    }
    const ExchangeFailure failure = gone ? ExchangeFailure::DeviceGone : m_versionFailure;
    // Once only: a module that keeps changing its speed is lost, not followed for ever.
    if (m_speedChoice == SpeedChoice::Detected && found && !m_speedFollowed) {
        // For example, 9600 is found, the version read there hears no "OK", and a second detection
        // finds 2400: the version is read at 2400. If that fails the same way, the next detection
        // ends in Lost whatever it finds.
        m_speedFollowed = true;
        Step s = readVersionAt(facts.detectedSpeed);
        s.message = ConnectFailedMessage(failure, facts.detectedSpeed, false);
        s.foundSpeed = facts.detectedSpeed;
        return s;
    }
    // No speed confirmed "+sp", the firmware speed among those tried: a bootloader, which
    // answers the firmware's lines without "OK", may be there.
    const bool bootloader = !gone && facts.detectedSpeed == 0;
    Step s = lose(ConnectFailedMessage(failure, facts.detectedSpeed, bootloader));
    // No speed is offered for a device that is no longer there.
    s.foundSpeed = gone ? 0 : facts.detectedSpeed;
    s.mayBeInBootloader = bootloader;
    return s;
}

ConnectionSequence::Step ConnectionSequence::onNotification(int code, const Facts& facts) {
    switch (m_state) {
        case State::Opening:
            if (code == ntPortFailed) return lose(PortFailedMessage(facts.openError, facts.port));
            // A break leads to the plain step() at the end: state unchanged, command 0.
            if (code != ntPortOpened) break;
            {
                const bool detect = m_speedChoice == SpeedChoice::Detected;
                m_state = detect ? State::DetectingSpeed : State::ReadingVersion;
                Step s = step();
                s.portOpened = true;
                s.command = detect ? cmdDetectSpeed : cmdReadVersion;
                return s;
            }
        case State::ReadingVersion:
            // A detection left the line at the speed it found, not the port's first one.
            if (code == ntExchangeError)
                return afterVersionFailure(facts.failure,
                                           m_lineSpeed > 0 ? m_lineSpeed : facts.speed);
            if (code != ntVersionRead) break;
            // Without a settings read the connection is Ready at once, and the Step carries no
            // command.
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
            return afterDetection(facts);
        // Both states share this code, so a later settings read in Ready is reported again and a
        // later exchange error still loses the connection. ntSettingsRead and ntBlockOk are both
        // 8, so an upload's block notifications must not be fed in here.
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
            // Lost is final: no notification leads out of it.
            break;
    }
    return step();
}

/*
 * A state machine that takes notification codes and answers each with a Step. An opened port leads
 * from Opening to Detecting and asks for cmdDetectSpeed; a failure or the detection's result leads
 * to Done through done(), which sets the message. The caller carries out the command, since only
 * the state is kept here.
 */
#include "device/SpeedDetection.h"

#include "device/DeviceEvents.h"
#include "device/ExchangeMessages.h"

SpeedDetection::Facts SpeedDetection::FactsOf(const DeviceNotice& notice) {
    return {notice.port, notice.openError, notice.failure, notice.detectedSpeed};
}

SpeedDetection::Step SpeedDetection::done(const QString& message, bool error) {
    m_state = State::Done;
    Step s;
    s.state = m_state;
    s.message = message;
    s.error = error;
    return s;
}

SpeedDetection::Step SpeedDetection::onNotification(int code, const Facts& facts) {
    switch (m_state) {
        case State::Opening:
            if (code == ntPortFailed) {
                Step s = done(PortFailedMessage(facts.openError, facts.port), true);
                s.portFailed = true;
                return s;
            }
            // Leaves for the end of the function, where the step repeats the state with command 0,
            // so the caller has nothing to give.
            if (code != ntPortOpened) break;
            m_state = State::Detecting;
            {
                Step s;
                s.state = m_state;
                s.command = cmdDetectSpeed;
                return s;
            }
        case State::Detecting:
            // The adapter pulled out before the detection began.
            if (code == ntExchangeError)
                return done(ExchangeErrorMessage(ExchangeFailure::DeviceGone), true);
            if (code != ntSpeedDetected) break;
            if (facts.detectedSpeed > 0) {
                Step s = done(SpeedFoundText(facts.detectedSpeed), false);
                s.speed = facts.detectedSpeed;
                return s;
            }
            if (facts.failure == ExchangeFailure::DeviceGone)
                return done(ExchangeErrorMessage(ExchangeFailure::DeviceGone), true);
            // No speed answering is a result of the detection, so it is not flagged as an error.
            return done(SpeedNotFoundText(), false);
        case State::Done:
            break;
    }
    Step s;
    s.state = m_state;
    return s;
}

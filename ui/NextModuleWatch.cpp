/*
 * Walks one way from ModuleThere through Gone to Arrived, one probe result at a time; nothing here
 * leads back, so a new wait needs a newly made watch.
 */
#include "ui/NextModuleWatch.h"

NextModuleWatch::State NextModuleWatch::onProbe(Heard heard, qint64 atMs) {
    switch (m_state) {
        case State::ModuleThere:
            if (heard == Heard::NoPort) {
                m_state = State::Gone;
            } else if (heard == Heard::Silence) {
                if (m_silentProbes++ == 0) m_silentSince = atMs;
                // With m_absentMs at 1000, silences at 0, 600 and 1000 ms give Gone at the third;
                // bytes heard in between start the count again.
                if (m_silentProbes >= 2 && atMs - m_silentSince >= m_absentMs)
                    m_state = State::Gone;
            } else {
                // A module restarting after its "+rb" is silent for a moment, not gone.
                m_silentProbes = 0;
            }
            break;
        case State::Gone:
            if (heard == Heard::Answer || (heard == Heard::Noise && ++m_noisyProbes >= 2))
                m_state = State::Arrived;
            else if (heard != Heard::Noise)
                m_noisyProbes = 0;
            break;
        case State::Arrived:
            break;
    }
    return m_state;
}

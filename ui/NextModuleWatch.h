// When a bench's adapter holds the next module, decided from the short probes a row sends while
// it waits: "+sp" (and "+v" once it is confirmed) with the speed detection's short wait, lines
// that change nothing in a module. Plain code: the row feeds it what each probe heard.
//
// The module just done counts as there until the line has heard not a single byte for
// absentMs, over two probes at least, or until the adapter itself has gone (a USB adapter that
// the module powers goes with it). The next module is there at the first answer after that, or
// at the second probe in a row that hears bytes without "OK" (a module at another speed, or one
// in its bootloader); noise heard once while a module is being plugged in is none.
#pragma once

#include <QtGlobal>

class NextModuleWatch {
public:
    enum class Heard {
        Answer,   // "+sp" confirmed
        Noise,    // bytes, but never "OK"
        Silence,  // not a single byte
        NoPort,   // the port cannot be opened, or its device has gone
    };
    enum class State { ModuleThere, Gone, Arrived };

    explicit NextModuleWatch(int absentMs) : m_absentMs(absentMs) {}

    // What a probe that ended at atMs (any steady clock) heard.
    State onProbe(Heard heard, qint64 atMs);
    State state() const { return m_state; }

private:
    int m_absentMs;
    State m_state = State::ModuleThere;
    qint64 m_silentSince = -1;
    int m_silentProbes = 0;
    int m_noisyProbes = 0;
};

// SimProcess: runs the module simulator (ulvarn-sim) for one test or benchmark and talks to
// it through its control channel.
//
// The simulator plays the module on a pseudo-terminal and announces it as a port named
// "ttyULV<N>" in the virtual port folder, so the program's own OpenPort opens portName()
// like any serial port. Every simulator gets its own free name, so many can run at once, in
// one process or in tests running in parallel.
//
//     SimProcess sim({"--no-pace", "--version", "VER 02.001.032"});
//     QVERIFY(sim.start());
//     PortHandle h;
//     QVERIFY(OpenPort(sim.portName().toStdString(), 19200, h));
//     ...
//     QVERIFY(sim.waitForReceived(2, 5000));
//     QCOMPARE(sim.received(), (QStringList{"+sp", "+v"}));
//
// Arguments are the simulator's options (ulvarn-sim --help lists them), among them:
//   --version TEXT, --par STR, --com STR, --hs STR   the module's state
//   --no-pace          bytes go out at once instead of at the line's speed
//   --ignore-speed     the module answers whatever speed the port is set to
//   --turnaround-ms MS, --erase-ms MS, --delay MS
//   --silent, --split-ok, --lower-ok, --bl-silent, --garbage-before TEXT,
//   --garbage-after TEXT, --flood N, --drop K, --vanish-after-lines K,
//   --vanish-after-blocks K, --reply-to-bl-with BYTES, --late-line "PREFIX MS [TIMES]",
//   --reject-line "PREFIX [TIMES]", --ignore-writes   faults (TIMES: a count or "every")
//   --left-in-boot     in the bootloader with the image erased, as an upload cut short leaves
//                      the module: "+rb" keeps it there until an upload has written block 0
//   --flashed-version TEXT, --flash-resets   what a completed upload brings: that version,
//                      the default settings
// TEXT and BYTES take the escapes \r \n \t \0 \\ and \xNN. The same words without "--"
// work as control lines while the simulator runs: control("silent 1"), control("delay 4900"),
// control("version VER 02.001.046"), control("vanish-after-lines 0") pulls the port at once.
// A control line is applied before control() returns, so what the client sends afterwards
// meets the new behaviour. Lines that go unanswered (silent, drop) are still recorded and
// acted on: a "+p=" the module does not confirm has stored its string all the same.
// vanish-after-lines K: the K-th line from now is recorded, then the port is gone before
// any answer (the link too; the client's reads get nothing, its writes fail); the simulator
// keeps running and taking control lines. "+BL" enters the bootloader also when its answer
// is replaced or withheld; the bootloader answers only "+BL", "+BE", "+W..." and "+rb".
// Older firmware (a version not ending in "033" or "046") answers "+h" and "+h=" with ERROR.
//
// By default the simulator paces the line like a real one: every byte takes 10 bit times at
// the speed the client set, and the module answers only at its own speed (StrCom's index:
// 0 1200, 1 2400, 2 9600, 3 19200, "3" by default); at any other speed it answers bytes
// that never contain "OK". A speed written with "+r=" takes effect after "+rb".
//
// Received lines come from the simulator's transcript: every line the module took from the
// line, in order, without its CR, LF removed. Lines on a port at the wrong speed are
// recorded as the module heard them (garbage).
//
// All calls are made from the thread that created the SimProcess. The waiting calls
// (start, control, waitForReceived, state, image) process events while they wait, so
// queued notifications and timers of the test keep running.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Empty when, for each "PREFIX=COUNT" of expected, exactly COUNT of the lines sent start with
// PREFIX; else what differs.
QString SendCountsDiffer(const QStringList& sent, const QStringList& expected);

class SimProcess {
public:
    // How the port is named when extraArgs give no --name. Tests run in parallel and a
    // stopped simulator's first free name is soon taken by another one, so a name that stays
    // unique (ttyULV<pid>-<n>) is the default; FirstFree lets the simulator pick.
    enum class Naming { Unique, FirstFree };

    // extraArgs: simulator options. Unless they name a --transcript, the transcript goes to
    // a file in a temporary folder that lives as long as this object.
    explicit SimProcess(QStringList extraArgs = {}, Naming naming = Naming::Unique);
    ~SimProcess();  // stops the simulator
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Launches the simulator and waits until it has announced its port. False (with a
    // warning saying why) when it did not start, rejected an option or timed out.
    bool start(int timeoutMs = 5000);

    QString portName() const { return m_portName; }      // e.g. "ttyULV3", for OpenPort
    QString devicePath() const { return m_devicePath; }  // the pty slave, e.g. "/dev/pts/7"

    // Sends one control line and waits for the simulator's acknowledgement. False when the
    // simulator rejected the line (unknown word, bad number), is not running or did not
    // answer in time.
    bool control(const QString& line, int timeoutMs = 3000);

    // One received line and when it was taken from the line, in ms since the simulator
    // started (its bytes' arrival at the line's pace, before any reply).
    struct Line {
        qint64 ms = 0;
        QByteArray bytes;
    };
    QList<Line> transcript() const;
    // The received lines as text (bytes as Latin-1), in order.
    QStringList received() const;
    // Waits until at least count lines have been received; true when they have.
    bool waitForReceived(int count, int timeoutMs);
    // Waits until line has been received (at any position); true when it has.
    bool waitForReceivedLine(const QString& line, int timeoutMs);

    // The module's state: keys par, com, hs, version, mode ("normal" or "boot") and blocks
    // (good block lines since the last erase). Empty when the simulator did not answer.
    QMap<QString, QString> state();
    // The image the module holds, as Intel HEX records of 16 bytes with CR LF, the shape of
    // the program's embedded images. Empty when nothing is held or the dump failed.
    QByteArray image();

    // Ends the simulator (closing its stdin, then harder if need be); its link goes away.
    void stop();
    bool running() const;

    QString transcriptPath() const { return m_transcriptPath; }
    // Where ulvarn-sim was built.
    static QString simulatorPath();

private:
    // Reads stdout lines until one equals expected (true) or one equals failure (false).
    bool waitForLine(const QString& expected, const QString& failure, int timeoutMs);
    bool handleOutputLine(const QString& line);

    QStringList m_args;
    QTemporaryDir m_dir;
    QString m_transcriptPath;
    QProcess m_process;
    QString m_portName;
    QString m_devicePath;
    QString m_lastState;
    int m_dumps = 0;
};

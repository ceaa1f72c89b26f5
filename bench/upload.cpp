// How long a full firmware upload takes next to the time the line itself needs: the real
// main window, worker and upload window (offscreen) against a simulator that paces every
// byte at 19200 baud. Run with a module that answers at once, with a 20 ms turnaround per
// line, and with the 16 ms a USB adapter's latency timer (FTDI's default) can hold every reply
// back: the difference to the first row is what asking the driver for low latency saves on
// such an adapter. The span measured runs from the bootloader command to the end of block 0;
// the erase time of the simulated module is set to 0 so only the line and the program are
// in it.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "support/window/WindowRig.h"

namespace {

constexpr int kSpeed = 19200;
constexpr int kBitsPerByte = 10;
// The module's reply as far as the worker needs it: CR LF "OK". Its closing CR LF overlaps
// the next line and is left out, so the line's time is not overstated.
constexpr int kReplyBytes = 4;

struct Result {
    bool ok = false;
    double elapsedMs = 0;
    double lineMs = 0;
    int lines = 0;
};

Result Upload(int turnaroundMs) {
    Result result;
    SimProcess sim({"--turnaround-ms", QString::number(turnaroundMs), "--erase-ms", "0"});
    if (!sim.start()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return result;
    }
    // The program as it runs: the protocol's waits.
    WindowRig rig(kProtocolTiming);
    ScriptedPrompts& prompts = rig.prompts;
    // The controls are found by name: the benchmark needs no generated form.
    prompts.onDialog("TFrmSelectVers", [](QDialog* dialog) {
        dialog->findChild<QAbstractButton*>("RB_Rus")->click();
        dialog->findChild<QAbstractButton*>("Btn_OK")->click();
        return dialog->result();
    });
    QElapsedTimer clock;
    prompts.onDialog("TFrmFWupdate", [&clock, &result](QDialog* dialog) {
        clock.start();
        const int code = dialog->exec();
        result.elapsedMs = clock.nsecsElapsed() / 1e6;
        return code;
    });

    if (!rig.connectTo(sim, kSpeed19200)) {
        std::fprintf(stderr, "no connection to the simulator\n");
        return result;
    }
    const qsizetype before = sim.received().size();
    prompts.answerQuestion(false);  // the backup is not written back
    rig.window->findChild<QAction*>("BtnFwLoad")->trigger();

    if (prompts.lastMessage() != QStringLiteral("Прошивка прошла успешно")) {
        std::fprintf(stderr, "the upload failed: %s\n", qPrintable(prompts.lastMessage()));
        return result;
    }
    // The lines of the upload: the backup's read ("+p", "+r", "+h"), "+BL", "+BE" and the block
    // lines, "+rb" of the disconnect after.
    sim.waitForReceived(int(before + 292), 5000);
    const QStringList sent = sim.received().mid(before);
    qint64 bytes = 0;
    for (const QString& line : sent) {
        if (line == QStringLiteral("+rb")) break;
        bytes += line.size() + 1 + kReplyBytes;
        ++result.lines;
    }
    QFile file(QStringLiteral(ULVARN_FIRMWARE_DIR "/FirmwareRus.hex"));
    if (!file.open(QIODevice::ReadOnly) || sim.image() != file.readAll()) {
        std::fprintf(stderr, "the module does not hold the image\n");
        return result;
    }
    result.lineMs = bytes * kBitsPerByte * 1000.0 / kSpeed;
    result.ok = true;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("Full upload of FirmwareRus at %d baud, paced simulator, erase 0 ms\n", kSpeed);
    std::printf("%-16s %7s %12s %12s %14s %8s\n", "turnaround", "lines", "elapsed ms", "line ms",
                "line+turn ms", "ratio");
    struct Row {
        int turnaroundMs;
        const char* label;
    };
    constexpr int kAdapterLatencyMs = 16;
    const Row rows[] = {{0, "0 ms"}, {20, "20 ms"}, {kAdapterLatencyMs, "16 ms latency"}};
    bool ok = true;
    double atOnceMs = -1;
    for (const Row& row : rows) {
        const Result r = Upload(row.turnaroundMs);
        if (!r.ok) {
            ok = false;
            continue;
        }
        const double expected = r.lineMs + double(r.lines) * row.turnaroundMs;
        std::printf("%-16s %7d %12.1f %12.1f %14.1f %8.4f\n", row.label, r.lines, r.elapsedMs,
                    r.lineMs, expected, r.elapsedMs / expected);
        if (row.turnaroundMs == 0) atOnceMs = r.elapsedMs;
        if (row.turnaroundMs == kAdapterLatencyMs && atOnceMs >= 0) {
            std::printf(
                "low latency on an adapter that holds replies %d ms saves %.1f s of "
                "%.1f s (%.1f%%) over %d replies\n",
                kAdapterLatencyMs, (r.elapsedMs - atOnceMs) / 1000, r.elapsedMs / 1000,
                100 * (r.elapsedMs - atOnceMs) / r.elapsedMs, r.lines);
        }
    }
    std::printf("ratio = elapsed / (line time + turnaround per line); target <= 1.05 at 0 ms\n");
    return ok ? 0 : 1;
}

// How long a settings file takes to load and to save the settings into, by its size: every
// line is read once per load, so the time grows with the file, not with the file times the
// keys. Prints figures; asserts nothing.
#include "settings/IniFile.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "settings/SettingsFile.h"

namespace {

// A file of other sections and keys the program leaves alone, then its own two sections.
QByteArray FileOf(qsizetype bytes) {
    QByteArray text;
    int section = 0;
    while (text.size() < bytes) {
        text += "[Other" + QByteArray::number(section++) + "]\r\n";
        for (int key = 0; key < 200; ++key)
            text += "Key" + QByteArray::number(key) + "=value of some length\r\n";
    }
    IniFile own;
    WriteSettings(own, QStringLiteral("COM3"), DeviceSettings::Defaults());
    return text + own.ToBytes();
}

}  // namespace

int main() {
    QTemporaryDir dir;
    std::printf("%12s %12s %12s\n", "file bytes", "load ms", "save ms");
    for (const qsizetype size : {qsizetype(10'000), qsizetype(790'000), qsizetype(15'000'000)}) {
        const QString path = dir.filePath(QStringLiteral("big.ini"));
        {
            IniFile file = IniFile::FromBytes(FileOf(size));
            if (file.Save(path)) return 1;
        }
        QElapsedTimer clock;
        clock.start();
        QString port;
        DeviceSettings set;
        if (LoadSettings(path, port, set)) return 1;
        const double load = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        if (SaveSettings(path, port, set)) return 1;
        const double save = double(clock.nsecsElapsed()) / 1e6;
        std::printf("%12lld %12.1f %12.1f\n", static_cast<long long>(size), load, save);
    }
    return 0;
}

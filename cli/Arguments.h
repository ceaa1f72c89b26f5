// The command line of ulvarn-cli: a command, its options and, for "write", a settings file.
// Everything is checked here, before any port is opened.
#pragma once

#include <QString>
#include <QStringList>

#include "device/COMThreadUnit.h"
#include "device/LineSpeeds.h"
#include "ui/Language.h"

// One side of "diff": a settings file, "history:N" (the N-th line "history" prints, 1 the
// newest) or "module:PORT" (read from the module there).
struct SourceSpec {
    enum class Kind { File, History, Module };
    Kind kind = Kind::File;
    QString file;    // File
    int number = 0;  // History
    QString port;    // Module
};

struct Arguments {
    // "ports", "info", "read", "write", "defaults", "detect", "flash", "diff", "history",
    // "series", "help"
    QString command;
    QString port;
    int speed = kFirmwareSpeed;
    bool speedGiven = false;
    QString out;
    QString log;
    QString lang;               // "ru" or "en": the firmware image's, not the interface's
    QString file;               // the settings file of "write"
    bool recover = false;       // "flash": recover a module left in its bootloader
    bool restore = false;       // "flash": write the backup back once the new firmware runs
    bool noBackup = false;      // "flash": no backup read before the upload
    bool longList = false;      // "ports": with what the system knows of each
    bool autoSpeed = false;     // --speed auto: the speed is detected first; speed is 19200
    bool json = false;          // --json: one JSON document on stdout instead of lines
    QString compare;            // "read": the settings file the module's settings are compared with
    QList<SourceSpec> sources;  // "diff": A and B
    // "series": every --port, the image to flash first ("ru", "en"; empty: none), the first
    // label, the run's report, and whether to wait for the next module on each port.
    QStringList ports;
    QString flash;
    QString label;
    QString report;
    bool loop = false;
    bool verify = true;
    // The protocol's waits; only tests shorten them (--timing), the module wants its own.
    ExchangeTiming timing;
};

struct ParsedArguments {
    bool ok = false;
    Arguments arguments;
    QString error;  // what is wrong, for the user
};

// The language of ulvarn-cli's own texts: --lang before the command, as the window takes it,
// or --ui-lang anywhere, else fallback (the locale's); taken before the rest is parsed, so that
// every message is in it.
struct InterfaceChoice {
    Language language = Language::Russian;
    QString error;     // a bad or doubled choice, for the user; the language stays fallback
    QStringList rest;  // the arguments without the choice and its value
};
InterfaceChoice TakeInterfaceLanguage(const QStringList& args,
                                      Language fallback = Language::Russian);

// args without the program's name and the language choice.
ParsedArguments ParseArguments(const QStringList& args);

QString HelpText();

// The exit statuses of ulvarn-cli, one per kind of failure; --help lists them.
#pragma once

enum ExitStatus : int {
    kExitOk = 0,
    kExitNoOutcome = 1,   // the worker reported nothing within the guard time
    kExitUsage = 2,       // bad arguments; nothing was sent
    kExitPort = 3,        // the port could not be opened
    kExitExchange = 4,    // the module did not answer as it should
    kExitUnreadable = 5,  // the settings reply cannot be decoded
    kExitFile = 6,        // a settings file cannot be read or holds none; a file cannot be written
    kExitMismatch = 7,    // the settings read back differ from those written
    kExitRefused = 8,     // upload refused: speed or module version
    kExitImage = 9,       // the firmware image cannot be prepared
    kExitBoot = 10,       // the module did not enter its bootloader
    kExitErase = 11,      // the erase failed
    kExitBlock = 12,      // a block write failed
    kExitInterrupted = 13,   // stopped by SIGINT or SIGTERM
    kExitDiffer = 14,        // diff, read --compare: the compared settings differ
    kExitSource = 15,        // diff, read --compare: a side cannot be read (file, record, module)
    kExitNotRestored = 16,   // flash --restore: flashed, but the backup was not written back whole
    kExitSeriesFailed = 17,  // series: a module failed (the report says which)
};

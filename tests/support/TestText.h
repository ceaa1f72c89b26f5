// Texts tests compare: a parameter set in one line, a log line without its time stamp.
#pragma once

#include <QRegularExpression>
#include <QString>

#include "settings/SettingsModel.h"

// Every entry's choice or index, so a failed comparison shows what differs.
inline QString Describe(const DeviceSettings& s) {
    return QStringLiteral(
               "count %1 speed %2 lenHS %3 hs %4/%5/%6 waitHS %7 lenKO %8 waitKO %9 "
               "zum %10 num %11 up %12")
        .arg(s.HShCountCB.index())
        .arg(s.SpeedCB.index())
        .arg(s.RBlenHS.choice())
        .arg(s.CBhs[0].index())
        .arg(s.CBhs[1].index())
        .arg(s.CBhs[2].index())
        .arg(s.RBwaitHS.choice())
        .arg(s.RBlenKO.choice())
        .arg(s.RBwaitKO.choice())
        .arg(s.RBzum.choice())
        .arg(s.RBnum.choice())
        .arg(s.RBup.choice());
}

// A log line without its time stamp: "mark: text".
inline QString Unstamped(const QString& line) {
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )"));
    const QRegularExpressionMatch match = stamp.match(line);
    return match.hasMatch() ? line.mid(match.capturedLength())
                            : QStringLiteral("<no stamp> ") + line;
}

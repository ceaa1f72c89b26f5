#include "ui/TimeFuncs.h"

#include <QLocale>

namespace {

// The character that follows the hours in the locale's short time format: the user's time
// separator. Read once, since the log asks for it on every line.
QChar TimeSeparator() {
    static const QChar separator = [] {
        const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
        qsizetype i = 0;
        while (i < format.size() && format[i] != u'h' && format[i] != u'H') ++i;
        if (i < format.size()) {
            while (i < format.size() && (format[i] == u'h' || format[i] == u'H')) ++i;
            if (i < format.size()) {
                const QChar c = format[i];
                if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'') return c;
            }
        }
        return QChar(u':');
    }();
    return separator;
}

}  // namespace

QString TimeStampOf(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QChar sep = TimeSeparator();
    QString stamp = QString::asprintf("%04d.%02d.%02d %02d", date.year(), date.month(), date.day(),
                                      time.hour());
    stamp += sep;
    stamp += QString::asprintf("%02d", time.minute());
    stamp += sep;
    stamp += QString::asprintf("%02d.%03d", time.second(), time.msec());
    return stamp;
}

QString GetTimeStamp() {
    return TimeStampOf(QDateTime::currentDateTime());
}

#pragma once
#include <QObject>
// Placeholder until the log store lands.
class ExchangeLog : public QObject {
    Q_OBJECT
};

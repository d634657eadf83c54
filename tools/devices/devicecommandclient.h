#pragma once

#include <QJsonObject>
#include <QString>

// One request to a running device service: connects, sends one command line and waits for the answer.
class DeviceCommandClient
{
public:
    enum Result
    {
        Answered,
        Unreachable,
        NoAnswer
    };

    // Blocks for at most timeoutMs (connect and answer together).
    static Result request(const QString& host, quint16 port, const QJsonObject& command, int timeoutMs,
                          QJsonObject* answer, QString* error);
};

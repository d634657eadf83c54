#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// What a fuzz target holds for every input. A property that fails is printed with the input and ends the
// process with abort(), so that libFuzzer reports it like a crash and keeps the input as an artifact.
class FuzzExpect
{
public:
    // The input being run, shown when a property fails.
    static void setInput(const QByteArray& input);

    static void that(bool holds, const QString& what);
    [[noreturn]] static void fail(const QString& what);

    // Compact JSON of a value, for messages.
    static QString show(const QJsonValue& value);

    // The code under test logs every malformed input; a million of those lines would only slow the run.
    // VARO_FUZZ_VERBOSE=1 keeps them.
    static void quietQtMessages();
};

/*
 * Keeps the current fuzz input in one static buffer and aborts with that input printed when a
 * property does not hold. A target calls setInput before its checks, since fail prints whatever
 * was stored last. Once installed, the message handler drops Qt's output except fatal messages,
 * which it prints before aborting.
 */
#include "fuzzexpect.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {
QByteArray currentInput;

void dropMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
        std::abort();
    }
}
} // namespace

void FuzzExpect::setInput(const QByteArray& input)
{
    currentInput = input;
}

void FuzzExpect::that(bool holds, const QString& what)
{
    if (!holds)
        fail(what);
}

void FuzzExpect::fail(const QString& what)
{
    // The size is that of the whole input, but at most its first 512 bytes are printed.
    std::fprintf(stderr, "\n==fuzz== property broken: %s\n==fuzz== input (%lld bytes, hex): %s\n",
                 what.toUtf8().constData(), static_cast<long long>(currentInput.size()),
                 currentInput.left(512).toHex().constData());
    std::fflush(stderr);
    std::abort();
}

QString FuzzExpect::show(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("(absent)");
    // QJsonDocument takes only an array or object at the top, so the value is wrapped and the
    // brackets cut off: [null] becomes null.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

void FuzzExpect::quietQtMessages()
{
    if (qEnvironmentVariableIntValue("VARO_FUZZ_VERBOSE") == 0)
        qInstallMessageHandler(dropMessage);
}

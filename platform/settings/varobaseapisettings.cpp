/*
 * Runs the load cycle for the derived settings classes. load() sends a request through
 * sendLoadRequest(), processReply() checks the answer and hands the object to
 * applyLoadedSettings(), and the derived class confirms with setLoaded(). Failures on the way meet
 * in retryUnlessLoaded(), which arms one shared timer.
 */
#include "varobaseapisettings.h"

#include "apireplyreader.h"
#include "propertysetter.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

VaroBaseApiSettings::VaroBaseApiSettings(const QString& logName, const QString& answerKind, QObject* parent)
    : VaroBaseApiObject(parent)
    , logName_(logName)
    , answerKind_(answerKind)
    , retryTimer_(new QTimer(this))
{
    // Fires once per failure; the load it starts arms it again if that fails too.
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (!isLoaded_)
            load();
    });
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::socketConnected, this,
            [this] {
                // Skips the reload while a request is still running, so that a reconnection does
                // not start a second one.
                if (canLoad() && !isRequestActive())
                    load();
            });
}

void VaroBaseApiSettings::setRetryIntervalMs(int ms)
{
    // Zero, negative and very small values become 100 ms. A timer already running keeps its old
    // interval until it is next started.
    retryIntervalMs_ = qMax(100, ms);
}

bool VaroBaseApiSettings::sendLoadRequest(const QUrl& url)
{
    if (sendGetRequest(url))
        return true;
    qWarning().noquote() << logName_ + QStringLiteral(": the request could not be sent");
    retryUnlessLoaded();
    return false;
}

void VaroBaseApiSettings::setLoaded()
{
    retryTimer_->stop();
    varo::setProperty(this, isLoaded_, true, &VaroBaseApiSettings::isLoadedChanged);
}

void VaroBaseApiSettings::retryUnlessLoaded()
{
    // start() on a running timer restarts it, so several failures leave one pending retry. Once
    // loaded, a failure arms nothing.
    if (!isLoaded_)
        retryTimer_->start(retryIntervalMs_);
}

void VaroBaseApiSettings::processReply(const QJsonValue& reply, bool isError, const QString& text1,
                                       const QString& text2)
{
    if (isError) {
        qWarning().noquote() << logName_ + QStringLiteral(": not loaded:") << text1 << text2
                             << (isLoaded_ ? QStringLiteral("; the last values stay")
                                           : QStringLiteral("; trying again in %1 ms").arg(retryIntervalMs_));
        retryUnlessLoaded();
        return;
    }
    // The reader takes a text body, so the parsed reply is turned back into JSON first. A reply
    // that is neither array nor object becomes an empty object here.
    const QJsonValue payload =
        ApiReplyReader::fromBody(reply.isArray() ? QJsonDocument(reply.toArray()).toJson()
                                                 : QJsonDocument(reply.toObject()).toJson())
            .payload();
    if (!payload.isObject()) {
        qWarning().noquote() << QStringLiteral("%1: the server's answer is not %2; the values stay")
                                    .arg(logName_, answerKind_);
        retryUnlessLoaded();
        return;
    }
    applyLoadedSettings(payload.toObject());
}

/*
 * Sends requests through ApiHttpClient and hands on only the answer to the newest one. Both get()
 * and post() give their reply to start(), which makes it current_ and ties its finished signal to
 * onFinished(); there a reply that is no longer current_ is dropped and the current one goes out
 * through finished(). One clock and a one-second ticker serve the whole wait, and the wait texts
 * are computed from them.
 */
#include "apilatestrequest.h"

#include "jsonrpcrequest.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

namespace {
// Below this a wait is not worth a figure.
constexpr int firstCountedSecond = 2;
} // namespace

ApiLatestRequest::ApiLatestRequest(QObject* parent)
    : QObject(parent)
    , ticker_(new QTimer(this))
{
    ticker_->setInterval(1000);
    connect(ticker_, &QTimer::timeout, this, &ApiLatestRequest::waitTextChanged);
}

// A reply still under way ends by its bound and is released then.
ApiLatestRequest::~ApiLatestRequest() = default;

bool ApiLatestRequest::get(const QUrl& url)
{
    return start(ApiHttpClient::instance()->get(url, ApiHttpClient::Read, timeout_));
}

bool ApiLatestRequest::post(const QUrl& url, const JsonRpcRequest& request, ApiHttpClient::Kind kind)
{
    return start(ApiHttpClient::instance()->post(url, request.jsonData(), kind, timeout_));
}

bool ApiLatestRequest::start(QNetworkReply* reply)
{
    // A null reply leaves the request under way as the current one, so its answer is still
    // delivered.
    if (!reply)
        return false;
    // Inside the finished() handler current_ is already cleared, so isInFinished_ has to count as
    // active too; otherwise a follow-up request would restart the clock and emit activeChanged()
    // again.
    const bool wasActive = isActive() || isInFinished_;
    if (current_) {
        // The earlier reply runs to its end and is dropped then: the server may already be acting on it.
        qInfo().noquote() << "request to" << ApiHttpClient::loggableUrl(current_->url())
                          << "superseded by one to" << ApiHttpClient::loggableUrl(reply->url());
    }
    current_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    connect(reply, &QNetworkReply::sslErrors, this,
            [this, reply](const QList<QSslError>& errors) { emit sslErrors(reply, errors); });
    if (!wasActive) {
        clock_.start();
        ticker_->start();
        emit activeChanged();
        emit waitTextChanged();
    }
    return true;
}

void ApiLatestRequest::onFinished(QNetworkReply* reply)
{
    if (reply != current_) {
        qInfo().noquote() << "late reply of" << ApiHttpClient::loggableUrl(reply->url())
                          << "ignored: its request was settled or superseded";
        return;
    }
    // Cleared before the signal, so that a request started by the handler is not wiped afterwards;
    // isActive() below then sees it and keeps the ticker going.
    current_.clear();
    isInFinished_ = true;
    emit finished(reply);
    isInFinished_ = false;
    if (!isActive()) {
        ticker_->stop();
        clock_.invalidate();
        emit activeChanged();
        emit waitTextChanged();
    }
}

int ApiLatestRequest::waitSeconds() const
{
    // Rounds to the nearest second: a tick that comes a little early, at 1990 ms, gives (1990 +
    // 500) / 1000 = 2 and not 1.
    return isActive() && clock_.isValid() ? int((clock_.elapsed() + 500) / 1000) : 0;
}

QString ApiLatestRequest::waitText() const
{
    return isActive() ? waitingText(waitSeconds()) : QString();
}

QString ApiLatestRequest::waitingText(int seconds)
{
    if (seconds < firstCountedSecond)
        return QCoreApplication::translate("ApiLatestRequest", "Ожидание ответа сервера приложений…");
    return QCoreApplication::translate("ApiLatestRequest", "Ожидание ответа сервера приложений: %1 с")
        .arg(seconds);
}

#pragma once

#include "varobaseapiobject.h"

#include <QJsonObject>
#include <QString>

class QTimer;

// Settings that the application server keeps and that stay current by themselves: a derived class asks for
// them with sendLoadRequest() and gets each object the server answers in applyLoadedSettings(); a failed load
// (no request sent, an error reply, an answer that is not an object) is logged and, until one load succeeded,
// tried again every retryIntervalMs(); whenever the connection to the server comes back they are loaded
// again, since a change may have been missed meanwhile. Everything runs on the GUI thread.
class VaroBaseApiSettings : public VaroBaseApiObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
public:
    bool isLoaded() const { return isLoaded_; }

    int retryIntervalMs() const { return retryIntervalMs_; }
    void setRetryIntervalMs(int ms);

signals:
    void isLoadedChanged();

protected:
    // logName starts the log lines ("global settings"); answerKind says what the answer must be, as in "the
    // server's answer is not <answerKind>".
    VaroBaseApiSettings(const QString& logName, const QString& answerKind, QObject* parent);

    // Starts a load; false when no request went out.
    virtual bool load() = 0;
    // Whether a load can be asked for at all; a reconnection loads only then.
    virtual bool canLoad() const { return true; }
    // Takes the settings object of a load.
    virtual void applyLoadedSettings(const QJsonObject& settings) = 0;

    bool sendLoadRequest(const QUrl& url);
    // The settings are there: no more retries, isLoaded() becomes true.
    void setLoaded();

    void processReply(const QJsonValue& reply, bool isError, const QString& text1,
                      const QString& text2) override;

private:
    void retryUnlessLoaded();

    QString logName_;
    QString answerKind_;
    bool isLoaded_ = false;
    int retryIntervalMs_ = 10000;
    QTimer* retryTimer_ = nullptr;
};

#include "varoapiglobalsettings.h"

#include "apireplyreader.h"
#include "propertysetter.h"
#include "varowebsocketconnection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

const QString VaroApiGlobalSettings::changeNotification = QStringLiteral("global_settings_changed");

VaroApiGlobalSettings::VaroApiGlobalSettings(QObject* parent)
    : VaroBaseApiObject(parent)
    , retryTimer_(new QTimer(this))
{
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (!isLoaded_)
            load();
    });
    subscribeToNotification(changeNotification);
    connect(VaroWebSocketConnection::globalInstance(), &VaroWebSocketConnection::socketConnected, this,
            [this] {
                if (!isRequestActive())
                    load();
            });
}

VaroApiGlobalSettings* VaroApiGlobalSettings::globalInstance()
{
    static VaroApiGlobalSettings* settings = [] {
        auto* created = new VaroApiGlobalSettings();
        // The first load waits for the event loop, so that creating the object never blocks.
        QTimer::singleShot(0, created, [created] { created->load(); });
        return created;
    }();
    return settings;
}

void VaroApiGlobalSettings::setRetryIntervalMs(int ms)
{
    retryIntervalMs_ = qMax(100, ms);
}

QVariant VaroApiGlobalSettings::value(const QString& section, const QString& key,
                                      const QVariant& defaultValue) const
{
    const QJsonValue stored = values_.value(section).toObject().value(key);
    if (stored.isUndefined() || stored.isNull())
        return defaultValue;
    QVariant result = stored.toVariant();
    if (!defaultValue.isValid())
        return result;
    if (result.metaType() != defaultValue.metaType()) {
        QVariant converted = result;
        // Text to a number must be all digits; QVariant's own conversion would turn "abc" into 0.
        bool ok = converted.convert(defaultValue.metaType());
        if (ok && result.metaType().id() == QMetaType::QString &&
            (defaultValue.metaType().id() == QMetaType::Int ||
             defaultValue.metaType().id() == QMetaType::LongLong ||
             defaultValue.metaType().id() == QMetaType::Double))
            result.toString().trimmed().toDouble(&ok);
        if (!ok) {
            qWarning().noquote()
                << QStringLiteral("global settings: [%1] %2 = %3 does not fit the expected %4; using %5")
                       .arg(section, key, result.toString(), QString::fromLatin1(defaultValue.typeName()),
                            defaultValue.toString());
            return defaultValue;
        }
        return converted;
    }
    return result;
}

bool VaroApiGlobalSettings::load()
{
    if (!sendGetRequest(createApiUrl(QStringLiteral("global_settings"), QUrlQuery()))) {
        qWarning() << "global settings: the request could not be sent";
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return false;
    }
    return true;
}

void VaroApiGlobalSettings::processReply(const QJsonValue& reply, bool isError, const QString& text1,
                                         const QString& text2)
{
    if (isError) {
        qWarning().noquote() << "global settings: not loaded:" << text1 << text2
                             << (isLoaded_ ? QStringLiteral("; the last values stay")
                                           : QStringLiteral("; trying again in %1 ms").arg(retryIntervalMs_));
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return;
    }
    const QJsonValue payload =
        ApiReplyReader::fromBody(reply.isArray() ? QJsonDocument(reply.toArray()).toJson()
                                                 : QJsonDocument(reply.toObject()).toJson())
            .payload();
    if (!payload.isObject()) {
        qWarning() << "global settings: the server's answer is not an object of sections; the values stay";
        if (!isLoaded_)
            retryTimer_->start(retryIntervalMs_);
        return;
    }
    retryTimer_->stop();
    setValues(payload.toObject());
    varo::setProperty(this, isLoaded_, true, &VaroApiGlobalSettings::isLoadedChanged);
}

void VaroApiGlobalSettings::processNotification(const QString& name, const QJsonObject& data)
{
    if (name != changeNotification)
        return;
    if (data.value(QStringLiteral("settings")).isObject()) {
        setValues(data.value(QStringLiteral("settings")).toObject());
        return;
    }
    const QString section = data.value(QStringLiteral("section")).toString();
    const QString key = data.value(QStringLiteral("key")).toString();
    if (section.isEmpty() || key.isEmpty()) {
        load();
        return;
    }
    QJsonObject values = values_;
    QJsonObject entries = values.value(section).toObject();
    const QJsonValue value = data.value(QStringLiteral("value"));
    if (value.isUndefined() || value.isNull())
        entries.remove(key);
    else
        entries.insert(key, value);
    values.insert(section, entries);
    setValues(values);
}

void VaroApiGlobalSettings::setValues(const QJsonObject& values)
{
    varo::setProperty(this, values_, values, &VaroApiGlobalSettings::valuesChanged);
}

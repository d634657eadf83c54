/*
 * Replaces or removes one setting, notifies the subscribers, and answers with the whole section
 * read afresh from the store. Nothing is announced when a store statement fails.
 */
#include "globalsettingscontrol.h"

#include "httpapi.h"
#include "store.h"
#include "websockethub.h"

#include <QJsonArray>

GlobalSettingsControl::GlobalSettingsControl(Store* store, WebSocketHub* hub, QObject* parent)
    : QObject(parent)
    , store_(store)
    , hub_(hub)
{}

void GlobalSettingsControl::install(HttpApi* http)
{
    http->addRoute(
        QStringLiteral("/control/global_settings"), [this](const ApiCall& call) { return change(call); },
        HttpApi::Access::Control);
}

ApiResult GlobalSettingsControl::change(const ApiCall& call)
{
    const QString section = call.text(QStringLiteral("section"));
    const QString key = call.text(QStringLiteral("key"));
    if (section.isEmpty() || key.isEmpty())
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Не указаны раздел и ключ настройки"));
    const QJsonValue value = call.params.value(QStringLiteral("value"));
    // Deleting first serves both cases: a new value replaces the old row instead of adding a
    // second, and a null value needs no further step. Removing a key that does not exist also
    // succeeds.
    bool stored = store_->exec(QStringLiteral("DELETE FROM global_setting WHERE section = ? AND key = ?"),
                               {section, key});
    // A missing value is undefined rather than null, and both mean removal. A number such as 5 is
    // stored as the text "5".
    if (stored && !value.isNull() && !value.isUndefined()) {
        // The table holds text, as an administrator types it; the API turns numeric text back into numbers.
        const QString text = value.isString() ? value.toString() : value.toVariant().toString();
        stored =
            store_->exec(QStringLiteral("INSERT INTO global_setting (section, key, value) VALUES (?, ?, ?)"),
                         {section, key, text});
    }
    if (!stored)
        return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("Store failure"),
                                  QStringLiteral("Не удалось сохранить настройку"));
    // The value goes out in its original JSON type, not as the stored text. An undefined value is
    // sent as null, since a QJsonObject drops a key whose value is undefined.
    hub_->notify(QStringLiteral("global_settings_changed"),
                 QJsonObject{{QStringLiteral("section"), section},
                             {QStringLiteral("key"), key},
                             {QStringLiteral("value"), value.isUndefined() ? QJsonValue() : value}});
    QJsonObject entries;
    for (const QJsonValue& row :
         store_->all(QStringLiteral("SELECT key, value FROM global_setting WHERE section = ? ORDER BY key"),
                     {section}))
        entries.insert(row.toObject().value(QStringLiteral("key")).toString(),
                       row.toObject().value(QStringLiteral("value")));
    return ApiResult::success(entries);
}

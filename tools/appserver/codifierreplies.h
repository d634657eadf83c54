#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QHash>
#include <QList>
#include <QObject>

class CodifierCatalog;
class HttpApi;

// Scripted answers of the reference lists ("codifier/<entity>"), for the answers a sound server never gives
// (two zones for one id): the next `count` requests of the entity get the given result instead of the
// store's records; then the catalogue answers again.
//
//   POST /control/codifier_reply   {"entity": "zones", "result": <any JSON>, "count": 1}
//   POST /control/codifier_reply   {"entity": "zones", "clear": true}
class CodifierReplies : public QObject
{
    Q_OBJECT
public:
    CodifierReplies(CodifierCatalog* codifiers, QObject* parent = nullptr);

    // Puts one exact route per entity in front of the catalogue's prefix route.
    void install(HttpApi* http);

    ApiResult script(const ApiCall& call);
    ApiResult answer(const QString& entity, const ApiCall& call);

private:
    CodifierCatalog* codifiers_;
    QHash<QString, QList<QJsonValue>> scripted_;
};

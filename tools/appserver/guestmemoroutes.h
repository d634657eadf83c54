#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class HttpApi;
class Store;
class WebSocketHub;

// The guest memo of the guard's memo dialog, over HTTP and the WebSocket:
//
//   guest_memo_detail  "building_id" and either "memo_id" or the scanned document ("doc_ser", "doc_num",
//                      "surname", "name", "patromic", "birthdate"): whether the visitor is on an approved
//                      memo of the building for today, what the store knows of the visitor as a client (pass
//                      end, cards, templates per finger, consents, a temporary card in hand) and what the
//                      post of the building may do ("guest_memo_rights" of its service settings; all allowed
//                      without).
//   save_guest_memo    issues the pass: a temporary card, the visitor's own card, the enrolled templates, an
//                      extended pass or only the visitor recorded; the memo (one is made when the visitor had
//                      none) becomes "pass issued", the consents are recorded, and the answer is the
//                      refreshed memo detail. Only a guard with an open operator session may save. Every
//                      change is announced ("guest_memo_changed", "guest_temporary_card_changed",
//                      "client_changed").
//
// Control (loopback only):
//   POST /control/guest_visitor      {"document", "memo"?, "client"?, "temporary_card"?} puts a visitor into
//                                    the store in the shape a test needs; answers the ids made
//   GET  /control/guest_memo_calls   the number of both calls and the params of the last one of each
//   POST /control/guest_memo_failure {"message", "description", "count" (1)}: the next calls of either method
//                                    answer error -32000 with these texts (empty ones too); {"clear": true}
class GuestMemoRoutes : public QObject
{
    Q_OBJECT
public:
    GuestMemoRoutes(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http);

    ApiResult detail(const ApiCall& call);
    // A save repeated with the same request id (an HTTP client resends a request whose connection broke
    // before the answer) is answered as the first time and not done again.
    ApiResult save(const ApiCall& call);
    ApiResult addVisitor(const ApiCall& call);
    ApiResult calls(const ApiCall& call) const;
    ApiResult setFailure(const ApiCall& call);

private:
    struct Visitor;
    // The memo and the client that a call names: by "memo_id" or by the document fields.
    bool findVisitor(const ApiCall& call, const QString& buildingId, Visitor* visitor,
                     ApiResult* failure) const;
    ApiResult saveOnce(const ApiCall& call);
    QJsonObject detailOf(const Visitor& visitor, const QString& buildingId) const;
    QJsonObject rightsOf(const QString& serviceSettings) const;
    QString clientByDocument(const QString& series, const QString& number) const;
    QString ensureClient(const ApiCall& call, Visitor* visitor);
    // Null result when the card was issued; otherwise the refusal.
    bool issueTemporaryCard(const QString& cardText, const Visitor& visitor, const QString& buildingId,
                            const QString& guardId, QString* recordId, ApiResult* failure);
    bool registerOwnCard(const QString& cardText, const Visitor& visitor, ApiResult* failure);
    QString holderName(const QString& clientId) const;

    Store* store_;
    WebSocketHub* hub_;
    int detailCalls_ = 0;
    int saveCalls_ = 0;
    QJsonObject lastDetailParams_;
    QJsonObject lastSaveParams_;
    QHash<QString, ApiResult> answeredSaves_;
    QString failureMessage_;
    QString failureDescription_;
    int failureCount_ = 0;
    bool takeFailure(ApiResult* failure);
    QStringList answeredOrder_;
};

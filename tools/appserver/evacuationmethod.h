#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QJsonObject>
#include <QObject>

class HttpApi;
class Store;
class WebSocketHub;

// "evacuation": the guard reports that a building has been emptied. Everybody the store places inside the
// building is moved out (their visits end now), one evacuation record keeps the counts at that moment, and
// the subscribers hear of it ("client_visit_history_changed" with "is_last_row" true and
// "check_point_journal_changed" with event type 6). An unknown reason or a zone that is not a building is an
// error reply; a building that is already empty is a success with zero counts.
//
// Control: GET /control/evacuations lists the evacuation records, newest first, and "last_params" the params
// of the latest "evacuation" call exactly as they came (so a test sees which members were sent).
class EvacuationMethod : public QObject
{
    Q_OBJECT
public:
    EvacuationMethod(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http);

    ApiResult evacuation(const ApiCall& call);
    ApiResult evacuations(const ApiCall& call);

private:
    Store* store_;
    WebSocketHub* hub_;
    QJsonObject lastParams_;
    int callCount_ = 0;
};

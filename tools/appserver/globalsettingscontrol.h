#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QObject>

class HttpApi;
class Store;
class WebSocketHub;

// Changes an installation-wide setting on the running server, as an administrator would, and tells the
// subscribers ("global_settings_changed" with {"section", "key", "value"}; a null value means the key was
// removed), so that a test sees the change reach the workstation without a restart.
//
//   POST /control/global_settings   {"section", "key", "value"}: sets (or, with a null value, removes) one
//                                   key; answers the section as the API serves it
class GlobalSettingsControl : public QObject
{
    Q_OBJECT
public:
    GlobalSettingsControl(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http);

    ApiResult change(const ApiCall& call);

private:
    Store* store_;
    WebSocketHub* hub_;
};

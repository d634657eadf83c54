#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QObject>

class HttpApi;
class Store;
class WebSocketHub;

// Changes a workstation service's settings on the running server, as an administrator would, and tells the
// subscribers ("service_settings_changed" with {"service_uuid", "settings"}), so that a test sees each change
// reach the workstation without a restart.
//
//   POST /control/service_settings   {"service_uuid" (default: the demo post), "settings": {key: value...}}
//                                    merges the keys into the stored settings; answers the whole new object
class ServiceSettingsControl : public QObject
{
    Q_OBJECT
public:
    ServiceSettingsControl(Store* store, WebSocketHub* hub, QObject* parent = nullptr);

    void install(HttpApi* http);

    ApiResult change(const ApiCall& call);

private:
    Store* store_;
    WebSocketHub* hub_;
};

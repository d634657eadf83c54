#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <functional>

class FaultSwitch;
class FingerprintEnroller;
class HttpApi;
class PassageSimulator;
class Store;
class WebSocketHub;

// Control paths for tests and the demo, on the HTTP port and answered only to loopback peers; the fault
// switch never touches them. Bodies are plain JSON objects (a JSON-RPC request's params work too).
// clang-format off
//   GET  /control/state            ports, WebSocket clients and their subscriptions, open sessions, the fault,
//                                  whether the enrolled fingerprint images are ready
//   GET  /control/demo             the demo installation: service ids, buildings, zones, checkpoints, guards
//   GET  /control/fingerprint      ?client_id=&finger= : the enrolled fingerprint image (BMP, as the device
//                                  simulator sends it)
//   POST /control/notify           {"name", "data"} : push a notification to its subscribers
//   POST /control/passage          a checkpoint passage (PassageSimulator)
//   POST /control/passage_stream   passages at a chosen rate (PassageStream)
//   POST /control/fault            {"mode": none|slow|error|malformed|silent|disconnect, "count", "channel":
//                                  all|http|ws, "delay_ms"}
//   POST /control/resume           clear the fault and release requests held by "silent"
//   POST /control/stop_answering   silent on every channel until resume; notifications are held back too
//   POST /control/drop_websockets  close every WebSocket connection
//   POST /control/guest_visit_purpose  {"name", "group_name"?, "building_id"?} : a new purpose in a new purpose
//                                  group, offered in the building (building B by default)
// clang-format on
class ControlRoutes
{
public:
    ControlRoutes(Store* store, FaultSwitch* faults, WebSocketHub* hub, HttpApi* http,
                  PassageSimulator* passages, FingerprintEnroller* enroller);

    void install(HttpApi* http);

    ApiResult state(const ApiCall& call);
    ApiResult demo(const ApiCall& call);
    ApiResult fingerprint(const ApiCall& call);
    ApiResult notify(const ApiCall& call);
    ApiResult fault(const ApiCall& call);
    ApiResult resume(const ApiCall& call);
    ApiResult stopAnswering(const ApiCall& call);
    ApiResult dropWebSockets(const ApiCall& call);
    ApiResult addVisitPurpose(const ApiCall& call);

private:
    Store* store_;
    FaultSwitch* faults_;
    WebSocketHub* hub_;
    HttpApi* http_;
    PassageSimulator* passages_;
    FingerprintEnroller* enroller_;
};

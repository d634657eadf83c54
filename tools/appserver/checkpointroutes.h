#pragma once

#include "apicall.h"
#include "apiresult.h"

class Store;
class WebSocketHub;

// Remote opening of a checkpoint by the guard on duty ("enter_check_point" / "exit_check_point").
//
// Params: "check_point_id" (required), "vezudede_id" (the guard: required, with an open operator session at a
// workstation whose checkpoint list holds the checkpoint), "client_id" (the person let through, optional).
// The opening is recorded in the checkpoint journal as event type 4 and announced with
// "check_point_journal_changed"; the person's place in the building follows only a reported passage.
//
// Control ("/control/check_point"): {"message", "description", "count" (default 1)} makes the next `count`
// openings fail with error -32000 and these texts (empty texts too); {"clear": true} ends that. Every answer
// holds the number of openings asked for ("calls") and the params of the last one as received
// ("last_params").
class CheckPointRoutes
{
public:
    CheckPointRoutes(Store* store, WebSocketHub* hub);

    ApiResult enter(const ApiCall& call) { return open(call, true); }
    ApiResult exit(const ApiCall& call) { return open(call, false); }

    ApiResult control(const ApiCall& call);

private:
    ApiResult open(const ApiCall& call, bool inward);

    Store* store_;
    WebSocketHub* hub_;
};

/*
 * Creates the workstation's route objects and has each one register itself with the HTTP side,
 * some with the hub as well.
 */
#include "workstationroutes.h"

#include "codifierreplies.h"
#include "evacuationmethod.h"
#include "guestgrouproutes.h"
#include "servicesettingscontrol.h"
#include "sessioncontrol.h"
#include "temporarycardroutes.h"
#include "websockethub.h"

// Where hub is passed twice, the last one is the QObject parent, as in TemporaryCardRoutes.
void WorkstationRoutes::install(Store* store, CodifierCatalog* codifiers, OperatorSessions* sessions,
                                HttpApi* http, WebSocketHub* hub)
{
    (new EvacuationMethod(store, hub, hub))->install(http);
    (new SessionControl(store, sessions, hub))->install(http, hub);
    (new CodifierReplies(codifiers, hub))->install(http);
    (new ServiceSettingsControl(store, hub, hub))->install(http);
    (new TemporaryCardRoutes(store, hub, hub))->install(http, hub);
    (new GuestGroupRoutes(store, hub, hub))->install(http, hub);
}

#pragma once

class CodifierCatalog;
class HttpApi;
class OperatorSessions;
class Store;
class WebSocketHub;

// What the workstation's application object needs of the server beyond the common API: the "evacuation"
// method, and the test control of sign-in, of reference-list answers and of the service settings. Installs
// them after the common routes; the objects belong to the hub.
class WorkstationRoutes
{
public:
    static void install(Store* store, CodifierCatalog* codifiers, OperatorSessions* sessions, HttpApi* http,
                        WebSocketHub* hub);
};

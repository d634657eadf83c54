#pragma once

#include <QtGlobal>

// A loopback TCP port that nothing listens on at the moment of the call, for a server a test is about to
// start, or for a test that needs a port where nobody answers. 0 when the system gave none.
class FreePort
{
public:
    static quint16 pick();
};

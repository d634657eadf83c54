/*
 * Scales the bounds of test waits by a factor from the environment.
 */
#include "testtimeout.h"

#include <QtGlobal>

int testTimeout(int ms)
{
    // Read once per process; an unset or non-numeric variable reads as 0, which becomes 1.
    static const int scale = qMax(1, qEnvironmentVariableIntValue("VARO_TEST_TIME_SCALE"));
    return ms * scale;
}

#pragma once

#include "varo.h"

#include <QString>

// Display names of fingers for the guard.
class VaroFinger
{
public:
    static QString fingerNumToString(Varo::NumFingerType finger);
};

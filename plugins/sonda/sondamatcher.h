#pragma once

#include "sondatemplate.h"

// Compares two "sonda" templates.
//
// Every pair of minutiae with a similar ridge direction votes for the turn (up to 30 degrees) and shift that
// would lay one on the other; the best-voted placements are tried, each refined once by a least-squares fit
// of the pairs it matched. Under the best placement, the matched share of the minutiae that both images could
// have shown (the overlap of the two finger areas) is the similarity; the percentage scale puts that share's
// usual value for two takes of one finger well above 50 and for two different fingers well below it.
class SondaMatcher
{
public:
    struct Details
    {
        int matched = 0;
        int overlapFirst = 0;
        int overlapSecond = 0;
        double share = 0;
    };

    static int compare(const SondaTemplate& first, const SondaTemplate& second, Details* details = nullptr);
};

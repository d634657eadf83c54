#pragma once

#include <QByteArray>

// Synthetic fingerprint images of the demo installation: an 8-bit grey ridge pattern (whorl, loop or arch
// around a seeded core) in the PNG form the device simulator hands to the workstation. The same seed always
// gives the same bytes, which is what the server matches a sign-in image against.
class FingerprintImage
{
public:
    static constexpr int width = 256;
    static constexpr int height = 320;

    static QByteArray png(quint32 seed);
};

#pragma once

#include "fingerprintmatcher.h"

class Store;

// Matches a fingerprint image by the SHA-256 of its bytes against fingerprint.image_sha256: exact, so it
// recognises the very images that the demo installation enrolled (the device simulator sends those).
class ImageHashMatcher : public FingerprintMatcher
{
public:
    explicit ImageHashMatcher(Store* store);

    QString matchClient(const QByteArray& image) override;
    QByteArray enrolmentKey(const QByteArray& image) const override;

    static QString imageHash(const QByteArray& image);

private:
    Store* store_;
};

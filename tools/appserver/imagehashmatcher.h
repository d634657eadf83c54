#pragma once

#include "fingerprintmatcher.h"

class FingerprintEnroller;
class Store;

// Matches a fingerprint image by the SHA-256 of its bytes against fingerprint.image_sha256: exact, so it
// recognises the very images that the demo installation enrolled (the device simulator sends those).
class ImageHashMatcher : public FingerprintMatcher
{
public:
    ImageHashMatcher(Store* store, FingerprintEnroller* enroller);

    QString matchClient(const QByteArray& image) override;
    QByteArray enrolmentKey(const QByteArray& image) const override;

    static QString imageHash(const QByteArray& image);

private:
    Store* store_;
    FingerprintEnroller* enroller_;
};

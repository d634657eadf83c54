#pragma once

#include <QByteArray>
#include <QString>

// Finds whose finger a fingerprint image is. The server asks one matcher; which one is chosen at start:
// ImageHashMatcher compares the image bytes with the enrolled images, and a template matcher built on a
// fingerprint-template plug-in can take its place without touching the callers.
class FingerprintMatcher
{
public:
    virtual ~FingerprintMatcher() = default;

    // Client id (text without braces) of the person whose enrolled finger matches `image`, or an empty text.
    virtual QString matchClient(const QByteArray& image) = 0;

    // Called when a finger is enrolled, so that a matcher can keep its own form (hash, template) of it.
    virtual QByteArray enrolmentKey(const QByteArray& image) const = 0;
};

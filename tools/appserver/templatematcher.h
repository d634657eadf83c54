#pragma once

#include "fingerprintmatcher.h"
#include "fingertemplatematcher.h"
#include "imagehashmatcher.h"

#include <QList>

class FingerprintEnroller;
class Store;

// Finds whose finger an image is. In Template mode it works the way an installation does: through the
// fingerprint-template plug-in ("sonda", the workstation's own), so that a new take of an enrolled finger is
// recognised, not only the very image that was enrolled; the exact image is still found first by its hash.
// Templates of the enrolled images are made once, at the first lookup after they appear, and kept in memory.
// Template is the start mode; in ExactImage mode (switched by POST /control/finger_matching) only the
// enrolled image itself is recognised. Without the plug-in (not built, not found) it matches exact images
// only and says so.
class TemplateMatcher : public FingerprintMatcher
{
public:
    TemplateMatcher(Store* store, FingerprintEnroller* enroller);

    enum class Mode
    {
        ExactImage,
        Template
    };
    Mode mode() const { return mode_; }
    // False when Template mode was asked for but there is no plug-in.
    bool setMode(Mode mode);

    QString matchClient(const QByteArray& image) override;
    QByteArray enrolmentKey(const QByteArray& image) const override;

private:
    struct Enrolled
    {
        QString id;
        QString clientId;
        QByteArray imageHash;
        QByteArray templ;
    };
    void refreshEnrolled();

    Store* store_;
    FingerprintEnroller* enroller_;
    ImageHashMatcher exact_;
    FingerTemplateMatcher templates_;
    Mode mode_ = Mode::ExactImage;
    QList<Enrolled> enrolled_; // in the store's order, so that equal similarities always pick the same one
};

/*
 * Finds the client whose enrolled finger is most like a given image. A lookup tries the exact
 * image first; in Template mode it then brings the in-memory list of templates up to date with the
 * store, makes a template of the image and compares it with each entry. The list carries over
 * between lookups, so templates are made only for new or changed fingerprints.
 */
#include "templatematcher.h"

#include "fingerprintenroller.h"
#include "store.h"
#include "varo.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace {
// The workstation accepts a similarity of 50 as the same finger; the server decides the same way.
constexpr int sameFinger = 50;
} // namespace

TemplateMatcher::TemplateMatcher(Store* store, FingerprintEnroller* enroller)
    : store_(store)
    , enroller_(enroller)
    , exact_(store, enroller)
    , templates_(QStringLiteral("sonda"))
{
    if (!templates_.isReady())
        qWarning() << "fingerprints can be matched by the exact image only";
}

bool TemplateMatcher::setMode(Mode mode)
{
    // A refused switch leaves the current mode in force.
    if (mode == Mode::Template && !templates_.isReady())
        return false;
    mode_ = mode;
    return true;
}

QByteArray TemplateMatcher::enrolmentKey(const QByteArray& image) const
{
    return exact_.enrolmentKey(image);
}

void TemplateMatcher::refreshEnrolled()
{
    // Active clients come first, and matchClient() keeps the earlier of two equal scores, so an
    // active client wins a tie against an inactive one. Ordering by id settles the remaining ties
    // the same way each time.
    const QJsonArray rows = store_->all(
        QStringLiteral("SELECT f.id, f.client_id, f.num_finger, f.image_sha256, f.image, f.template"
                       " FROM fingerprint f JOIN client c ON c.id = f.client_id"
                       " WHERE f.image IS NOT NULL OR f.template IS NOT NULL"
                       " ORDER BY c.is_active DESC, f.id"));
    QHash<QString, Enrolled> known;
    for (const Enrolled& entry : std::as_const(enrolled_))
        known.insert(entry.id, entry);
    QList<Enrolled> current;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString id = row.value(QStringLiteral("id")).toString();
        const QByteArray hash = row.value(QStringLiteral("image_sha256")).toString().toLatin1();
        const auto cached = known.constFind(id);
        // An entry is reused only while its image hash is unchanged; a new image under the same id
        // gets a new template.
        if (cached != known.constEnd() && cached->imageHash == hash) {
            current.append(*cached);
            continue;
        }
        const QByteArray image =
            QByteArray::fromBase64(row.value(QStringLiteral("image")).toString().toLatin1());
        // A finger enrolled at a workstation (a visitor's memo) comes as the plug-in's template, no image.
        const QByteArray templ =
            image.isEmpty()
                ? QByteArray::fromBase64(row.value(QStringLiteral("template")).toString().toLatin1())
                : templates_.createTemplate(image, row.value(QStringLiteral("num_finger")).toInt());
        Enrolled entry{id, row.value(QStringLiteral("client_id")).toString(), hash, templ};
        if (entry.templ.isEmpty())
            qWarning().noquote() << "fingerprint" << id
                                 << "gives no template; it is matched by the exact image only";
        // An entry without a template is kept too, so the next refresh finds it here and neither
        // tries nor warns again.
        current.append(entry);
    }
    // Replacing the whole list also drops fingerprints that have left the store.
    enrolled_ = current;
}

QString TemplateMatcher::matchClient(const QByteArray& image)
{
    const QString exact = exact_.matchClient(image);
    if (!exact.isEmpty() || mode_ != Mode::Template || image.isEmpty())
        return exact;
    enroller_->ensureReady();
    refreshEnrolled();
    const QByteArray probe = templates_.createTemplate(image, Varo::NoFinger);
    if (probe.isEmpty())
        return QString();
    QString best;
    int bestSimilarity = 0;
    for (const Enrolled& entry : std::as_const(enrolled_)) {
        const int similarity = templates_.compare(probe, entry.templ);
        if (similarity > bestSimilarity) {
            bestSimilarity = similarity;
            best = entry.clientId;
        }
    }
    qInfo().noquote() << "fingerprint lookup: best similarity" << bestSimilarity;
    // The threshold is inclusive: a best score of 50 names the client, 49 gives an empty string,
    // meaning no match.
    return bestSimilarity >= sameFinger ? best : QString();
}

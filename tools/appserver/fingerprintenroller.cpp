/*
 * Fills in missing fingerprint images in three stages: start() collects the rows, worker threads
 * render the images, and apply() writes them to the store. The list of pending rows is both the
 * work list and the readiness flag, and it empties only once the results have been written.
 */
#include "fingerprintenroller.h"

#include "imagehashmatcher.h"
#include "store.h"
#include "syntheticfinger.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QtConcurrent>

FingerprintEnroller::FingerprintEnroller(Store* store, QObject* parent)
    : QObject(parent)
    , store_(store)
{
    connect(&watcher_, &QFutureWatcher<QByteArray>::finished, this, &FingerprintEnroller::apply);
}

FingerprintEnroller::~FingerprintEnroller()
{
    // A server that stops before the images are rendered does not need them: only the image under way is
    // waited for.
    watcher_.cancel();
    // Waiting after the cancel keeps a running render from outlasting the watcher.
    watcher_.waitForFinished();
}

void FingerprintEnroller::start()
{
    const QJsonArray rows = store_->all(QStringLiteral(
        "SELECT id, source_name FROM fingerprint WHERE image IS NULL AND source_name IS NOT NULL"));
    // Names and pending rows are filled in the same order, and mapped() keeps it, so result i
    // belongs to pending row i.
    QStringList names;
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        pending_.append(
            {row.value(QLatin1String("id")).toString(), row.value(QLatin1String("source_name")).toString()});
        names.append(pending_.constLast().name);
    }
    if (pending_.isEmpty())
        return;
    watcher_.setFuture(
        QtConcurrent::mapped(names, [](const QString& name) { return SyntheticFinger::bmp(name); }));
}

void FingerprintEnroller::ensureReady()
{
    if (pending_.isEmpty())
        return;
    QElapsedTimer timer;
    timer.start();
    watcher_.waitForFinished();
    // Called directly because waitForFinished() does not wait for the finished signal to be
    // delivered. When that signal arrives later, apply() finds nothing pending and returns.
    apply();
    qInfo().noquote()
        << QStringLiteral("fingerprints: waited %1 ms for the enrolled images").arg(timer.elapsed());
}

void FingerprintEnroller::apply()
{
    if (pending_.isEmpty() || !watcher_.isFinished())
        return;
    const QList<QByteArray> images = watcher_.future().results();
    store_->transaction();
    for (int i = 0; i < pending_.size() && i < images.size(); ++i) {
        store_->exec(QStringLiteral("UPDATE fingerprint SET image = ?, image_sha256 = ? WHERE id = ?"),
                     {images.at(i), ImageHashMatcher::imageHash(images.at(i)), pending_.at(i).id});
    }
    store_->commit();
    qInfo().noquote() << QStringLiteral("fingerprints: %1 enrolled image(s) ready").arg(images.size());
    pending_.clear();
}

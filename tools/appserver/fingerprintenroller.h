#pragma once

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>

class Store;

// Renders the demo installation's enrolled fingerprint images in the background. Rendering a synthetic
// finger takes a good part of a second, so a new store records each enrolled finger by its name only, the
// server answers at once, and the images and their hashes are filled in when they are ready. Whoever needs
// them (fingerprint matching, the control path) calls ensureReady(), which waits for the rendering to end.
// All store access stays on the thread that owns the enroller.
class FingerprintEnroller : public QObject
{
    Q_OBJECT
public:
    explicit FingerprintEnroller(Store* store, QObject* parent = nullptr);
    ~FingerprintEnroller() override;

    void start();
    bool isReady() const { return pending_.isEmpty(); }
    void ensureReady();

private:
    struct Pending
    {
        QString id;
        QString name;
    };
    void apply();

    Store* store_;
    QList<Pending> pending_;
    QFutureWatcher<QByteArray> watcher_;
};

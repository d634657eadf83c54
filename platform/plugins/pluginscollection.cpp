/*
 * Fills a process-wide list with the root objects of plug-in files and hands them out by type.
 * Loading remembers each file's canonical path, so scanning a folder again adds only what is new,
 * and registration ignores an object already held. The list holds guarded pointers: an object
 * destroyed elsewhere turns null and is left out of the results.
 */
#include "pluginscollection.h"

#include "settingshandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

namespace ks {

PluginsCollection* PluginsCollection::instance()
{
    // The static is initialised once, even with several first callers. A plug-in must not call
    // instance() while this scan loads it, since re-entering the initialisation is undefined.
    static PluginsCollection* collection = [] {
        auto* created = new PluginsCollection();
        created->loadPlugins(defaultPluginDir());
        return created;
    }();
    return collection;
}

QString PluginsCollection::defaultPluginDir()
{
    const QString configured = SettingsHandler::getInstance()
                                   ->value(QStringLiteral("plugins"), QStringLiteral("path"), QString())
                                   .toString();
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/plugins");
}

int PluginsCollection::loadPlugins(const QString& dir)
{
    QDir folder(dir);
    if (!folder.exists()) {
        qWarning().noquote() << "plugins: folder" << dir << "does not exist; no plug-ins loaded from it";
        return 0;
    }
    int added = 0;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Symbolic links are resolved, so two links to one library load it once.
        const QString path = entry.canonicalFilePath();
        if (files_.contains(path))
            continue;
        // Destroying the loader does not unload the library, so the root object outlives this
        // local variable.
        QPluginLoader loader(path);
        QObject* root = loader.instance();
        if (!root) {
            qWarning().noquote() << "plugins:" << entry.fileName() << "is not a usable plug-in ("
                                 << loader.errorString() << "), skipped";
            continue;
        }
        // Recorded only after success, so a later call tries a failed file again.
        files_.append(path);
        registerPlugin(root);
        ++added;
        qInfo().noquote() << "plugins: loaded" << entry.fileName() << "(" << root->metaObject()->className()
                          << ")";
    }
    return added;
}

void PluginsCollection::registerPlugin(QObject* plugin)
{
    if (!plugin)
        return;
    for (const QPointer<QObject>& known : plugins_) {
        if (known == plugin)
            return;
    }
    plugins_.append(plugin);
}

QList<QObject*> PluginsCollection::plugins() const
{
    QList<QObject*> result;
    for (const QPointer<QObject>& object : plugins_) {
        if (object)
            result.append(object.data());
    }
    return result;
}

} // namespace ks

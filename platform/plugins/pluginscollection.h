#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace ks {

// The plug-in objects of the process, in the order they were registered.
//
// At the first instance() the plug-in folder is scanned: the local setting [plugins] "path", else the
// application directory + "/plugins". Its files are tried in name order with QPluginLoader and each plug-in's
// root object is registered; a file that is not a plug-in is logged and skipped. Plug-ins stay loaded until
// the process ends. Used from the GUI thread; the plug-in objects themselves may be called from any thread.
class PluginsCollection
{
public:
    static PluginsCollection* instance();

    // Loads every plug-in of `dir` that is not loaded yet, appending them in file-name order. Returns the
    // number of plug-ins added.
    int loadPlugins(const QString& dir);
    // Registers an object that is already there (a plug-in linked into the program).
    void registerPlugin(QObject* plugin);

    QList<QObject*> plugins() const;
    QStringList loadedFiles() const { return files_; }
    static QString defaultPluginDir();

    // Every registered object that is a T, in registration order.
    template <typename T>
    QList<T*> getPluginList() const
    {
        QList<T*> result;
        for (const QPointer<QObject>& object : plugins_) {
            if (T* plugin = dynamic_cast<T*>(object.data()))
                result.append(plugin);
        }
        return result;
    }

private:
    PluginsCollection() = default;

    QList<QPointer<QObject>> plugins_;
    QStringList files_;
};

} // namespace ks

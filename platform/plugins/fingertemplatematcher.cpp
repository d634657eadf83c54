/*
 * Finds one plug-in at construction and passes each later call to it under the same kind name. A
 * missing plug-in is logged once, at construction; afterwards templates come out empty and
 * comparisons give 0. The best-match search is a plain pass over the enrolled templates using the
 * same comparison.
 */
#include "fingertemplatematcher.h"

#include "ivarofingertemplateplugin.h"
#include "pluginscollection.h"

#include <QDebug>

FingerTemplateMatcher::FingerTemplateMatcher(const QString& pluginName)
    : pluginName_(pluginName)
    , plugin_(findPlugin(pluginName))
{
    if (!plugin_)
        qWarning().noquote() << QStringLiteral(
                                    "fingerprint matching: no plug-in serves \"%1\" (plug-in folder %2)")
                                    .arg(pluginName, ks::PluginsCollection::defaultPluginDir());
}

IVaroFingerTemplatePlugin* FingerTemplateMatcher::findPlugin(const QString& name)
{
    const QList<IVaroFingerTemplatePlugin*> plugins =
        ks::PluginsCollection::instance()->getPluginList<IVaroFingerTemplatePlugin>();
    for (IVaroFingerTemplatePlugin* plugin : plugins) {
        if (plugin->pluginNames().contains(name, Qt::CaseSensitive))
            return plugin;
    }
    return nullptr;
}

QByteArray FingerTemplateMatcher::createTemplate(const QByteArray& image, int finger, int* quality) const
{
    int ignored = 0;
    // The plug-in gets a valid pointer even when the caller passes none, and the quality is
    // already 0 on the early return below.
    if (!quality)
        quality = &ignored;
    *quality = 0;
    if (!plugin_ || image.isEmpty())
        return {};
    return plugin_->createTemplate(pluginName_, image, finger, quality);
}

int FingerTemplateMatcher::compare(const QByteArray& first, const QByteArray& second) const
{
    if (!plugin_ || first.isEmpty() || second.isEmpty())
        return 0;
    return plugin_->compareTemplates(pluginName_, first, second);
}

int FingerTemplateMatcher::bestMatch(const QByteArray& probe, const QList<QByteArray>& enrolled,
                                     int threshold, int* similarity) const
{
    int best = -1;
    int bestSimilarity = 0;
    for (int i = 0; i < enrolled.size(); ++i) {
        const int s = compare(probe, enrolled.at(i));
        // Strictly greater, so a tie keeps the earlier template and a similarity of 0 never
        // becomes a candidate: 40, 72, 72 gives index 1.
        if (s > bestSimilarity) {
            bestSimilarity = s;
            best = i;
        }
    }
    // Reported even when the threshold rejects it: a best of 45 against 50 returns -1 with 45
    // here.
    if (similarity)
        *similarity = bestSimilarity;
    return bestSimilarity >= threshold ? best : -1;
}

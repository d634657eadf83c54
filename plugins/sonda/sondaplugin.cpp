/*
 * Serves the plug-in interface for one template kind: an encoded image goes through SondaExtractor
 * into a SondaTemplate and leaves as its byte form, and two such byte arrays are parsed back and
 * handed to SondaMatcher. Each call works on its own local objects. A failure is reported as an
 * empty array or a similarity of 0, with the reason in the log.
 */
#include "sondaplugin.h"

#include "sondaextractor.h"
#include "sondamatcher.h"
#include "sondatemplate.h"

#include <QDebug>
#include <QImage>

const QString SondaPlugin::name = QStringLiteral("sonda");

SondaPlugin::SondaPlugin(QObject* parent)
    : QObject(parent)
{}

QStringList SondaPlugin::pluginNames() const
{
    return {name};
}

QByteArray SondaPlugin::createTemplate(const QString& pluginName, const QByteArray& image, int finger,
                                       int* quality)
{
    // Cleared first, so both failure returns below leave the caller with quality 0; the pointer
    // may be null.
    if (quality)
        *quality = 0;
    if (pluginName != name) {
        qWarning().noquote() << QStringLiteral(
                                    "sonda: asked for a template of kind \"%1\", which it does not serve")
                                    .arg(pluginName);
        return {};
    }
    SondaTemplate result;
    SondaExtractor::Rating rating;
    QString reason;
    if (!SondaExtractor::extract(QImage::fromData(image), &result, &rating, &reason)) {
        qWarning().noquote() << "sonda: no template from an image of" << image.size() << "bytes (finger"
                             << finger << "):" << reason;
        return {};
    }
    if (quality)
        *quality = rating.quality;
    return result.toBytes();
}

int SondaPlugin::compareTemplates(const QString& pluginName, const QByteArray& first,
                                  const QByteArray& second)
{
    if (pluginName != name) {
        qWarning().noquote() << QStringLiteral(
                                    "sonda: asked to compare templates of kind \"%1\", which it does not "
                                    "serve")
                                    .arg(pluginName);
        return 0;
    }
    SondaTemplate a;
    SondaTemplate b;
    // Both arrays must parse before anything is compared; the first bad one already ends the call
    // with 0.
    if (!SondaTemplate::fromBytes(first, &a) || !SondaTemplate::fromBytes(second, &b)) {
        qWarning() << "sonda: a template to compare is not a sonda template (" << first.size() << "and"
                   << second.size() << "bytes); similarity 0";
        return 0;
    }
    return SondaMatcher::compare(a, b);
}

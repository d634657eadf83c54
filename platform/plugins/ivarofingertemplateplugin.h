#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// A fingerprint-template plug-in: turns fingerprint images into templates and compares templates. One plug-in
// object may serve several template kinds, each known by a name; every call names the kind it means.
//
// Calls may come from any thread; an implementation keeps no state between calls or guards it itself.
class IVaroFingerTemplatePlugin
{
public:
    virtual ~IVaroFingerTemplatePlugin() = default;

    // Names of the template kinds this object serves (compared case-sensitively by the callers).
    virtual QStringList pluginNames() const = 0;
    // A template of `image` (an image file's bytes) of the finger `finger` (a Varo::NumFingerType value).
    // *quality receives the image's quality, 0..100, higher is better. An empty result means no template
    // could be made (unknown kind, unreadable image, no usable ridges).
    virtual QByteArray createTemplate(const QString& pluginName, const QByteArray& image, int finger,
                                      int* quality) = 0;
    // Similarity of two templates of the same kind in percent, 0..100, higher is more alike.
    virtual int compareTemplates(const QString& pluginName, const QByteArray& first,
                                 const QByteArray& second) = 0;
};

#define IVaroFingerTemplatePlugin_iid "ru.varo.IVaroFingerTemplatePlugin/1.0"
Q_DECLARE_INTERFACE(IVaroFingerTemplatePlugin, IVaroFingerTemplatePlugin_iid)

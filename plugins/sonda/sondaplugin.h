#pragma once

#include "ivarofingertemplateplugin.h"

#include <QObject>

// The "sonda" fingerprint-template plug-in: minutiae templates made from the image itself (SondaExtractor)
// and compared by placement voting (SondaMatcher). Deterministic: the same image always gives the same
// template and quality, the same two templates the same similarity. Keeps no state, so calls may come from
// any thread.
class SondaPlugin : public QObject, public IVaroFingerTemplatePlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IVaroFingerTemplatePlugin_iid FILE "sonda.json")
    Q_INTERFACES(IVaroFingerTemplatePlugin)
public:
    explicit SondaPlugin(QObject* parent = nullptr);

    QStringList pluginNames() const override;
    QByteArray createTemplate(const QString& pluginName, const QByteArray& image, int finger,
                              int* quality) override;
    int compareTemplates(const QString& pluginName, const QByteArray& first,
                         const QByteArray& second) override;

    static const QString name;
};

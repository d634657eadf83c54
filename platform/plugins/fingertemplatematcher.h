#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class IVaroFingerTemplatePlugin;

// Fingerprint matching through a template plug-in of the plug-in collection, for code that finds whose finger
// an image is (the stand-in server's sign-in and lookup). Keeps no state besides the plug-in it found, so one
// object serves any number of lookups; the caller keeps the enrolled templates (best made once per enrolled
// image with createTemplate() and stored).
class FingerTemplateMatcher
{
public:
    explicit FingerTemplateMatcher(const QString& pluginName = QStringLiteral("sonda"));

    // The first plug-in of the collection whose pluginNames() contain `name` (case-sensitive), or null.
    static IVaroFingerTemplatePlugin* findPlugin(const QString& name);

    bool isReady() const { return plugin_ != nullptr; }
    QString pluginName() const { return pluginName_; }

    // Empty when there is no plug-in or the image gives no template.
    QByteArray createTemplate(const QByteArray& image, int finger, int* quality = nullptr) const;
    int compare(const QByteArray& first, const QByteArray& second) const;

    // Index of the enrolled template most similar to `probe` with a similarity of at least `threshold`
    // (50 by the workstation's rule), or -1; *similarity receives that best similarity.
    int bestMatch(const QByteArray& probe, const QList<QByteArray>& enrolled, int threshold = 50,
                  int* similarity = nullptr) const;

private:
    QString pluginName_;
    IVaroFingerTemplatePlugin* plugin_ = nullptr;
};

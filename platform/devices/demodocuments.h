#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The demo installation's visitors as their identity documents read: the records the device simulator scans
// for `devices document <name>`, in the form of VaroUdl::fillJson (photo under "doc_photo").
class DemoDocuments
{
public:
    static QStringList names();
    // The document of a demo visitor, or an empty object for an unknown name.
    static QJsonObject document(const QString& name);
};

#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Builds the events of the device protocol (docs/devices.md) from the simulator's command-line arguments.
// Each function returns an empty object and sets *error when the argument cannot be turned into an event.
class DeviceEventFactory
{
public:
    // number: decimal ("0004512345") or facility,number ("068,56025").
    static QJsonObject card(const QString& number, int cardType, const QString& name, QString* error);
    // source: an image file, or the name of a synthetic finger ("guard1-right-thumb").
    static QJsonObject finger(const QString& source, int take, double blurRadius, double contrast,
                              QString* error);
    // A visitor's finger at pass issue, by preset: "left" / "right" (the visitor's left / right thumb, as
    // "<visitor>-left-thumb"), "smudged" (the left thumb smeared beyond the workstation's minimum quality) or
    // "enrolled" (a thumb that the demo installation has enrolled to an employee).
    static QJsonObject visitorFinger(const QString& preset, const QString& visitor, int take, QString* error);
    static QStringList visitorFingerPresets();
    // source: a JSON file holding a document (or {"document": {...}}), or a demo visitor's name.
    static QJsonObject document(const QString& source, QString* error);
    static QJsonObject error(const QString& device, const QString& text, QString* error);
};

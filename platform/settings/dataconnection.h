#pragma once

#include <QString>

namespace ks {

// Which settings store a value is read from. A default-constructed connection is the workstation's own file
// (config/settings.ini); a named one is config/<name>.ini beside it.
class DataConnection
{
public:
    DataConnection() = default;
    explicit DataConnection(const QString& name);

    QString name() const { return name_; }
    bool isDefault() const { return name_.isEmpty(); }
    // File name of the store inside the configuration folder.
    QString fileName() const;

private:
    QString name_;
};

} // namespace ks

/*
 * Maps a store name to its file: "db" gives db.ini, an empty name settings.ini.
 */
#include "dataconnection.h"

namespace ks {

DataConnection::DataConnection(const QString& name)
    : name_(name)
{}

QString DataConnection::fileName() const
{
    return (name_.isEmpty() ? QStringLiteral("settings") : name_) + QStringLiteral(".ini");
}

} // namespace ks

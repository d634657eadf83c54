#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QStringList>

class Store;

// Reference lists ("codifiers") by entity name: GET /api/1.0/codifier/<entity>/ answers the entity's records,
// each with "id" and "name" and the entity's own columns. Every query item whose key is one of the entity's
// columns filters on equality; a value holding commas (or a JSON array in a POST) filters on "one of". The
// pair filter_field / filter_value does the same for a column named at run time; "offset" and "limit" page
// the records. Column names are only ever taken from the catalogue below, never from the request.
class CodifierCatalog
{
public:
    explicit CodifierCatalog(Store* store);

    ApiResult list(const QString& entity, const ApiCall& call) const;
    QStringList entities() const;

private:
    // The building of a zone; a building or an unknown id is returned as it is.
    QVariant buildingOf(const QVariant& zoneId) const;

    Store* store_;
};

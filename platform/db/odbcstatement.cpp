#include "odbcstatement.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <dlfcn.h>

namespace {
// The driver manager's types and constants as its headers define them; the headers themselves are not needed
// to call one function of a library that is loaded already.
using SqlReturn = short;
using SqlHandle = void*;
using SetStmtAttr = SqlReturn (*)(SqlHandle, int, void*, int);
constexpr int sqlAttrQueryTimeout = 0;
constexpr int sqlIsUInteger = -5;

bool succeeded(SqlReturn value)
{
    return value == 0 || value == 1; // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
}

struct DriverManager
{
    SetStmtAttr setStmtAttr = nullptr;

    DriverManager()
    {
        void* library = dlopen("libodbc.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = dlopen("libodbc.so.2", RTLD_NOW);
        if (!library) {
            qWarning()
                << "ODBC: the driver manager (libodbc.so.2) is not found; legacy queries have no bound";
            return;
        }
        setStmtAttr = reinterpret_cast<SetStmtAttr>(dlsym(library, "SQLSetStmtAttr"));
    }
};

const DriverManager& driverManager()
{
    static const DriverManager manager;
    return manager;
}
} // namespace

void* OdbcStatement::handle(const QSqlQuery& query)
{
    if (!query.driver() || qstrcmp(query.driver()->metaObject()->className(), "QODBCDriver") != 0 ||
        !query.result())
        return nullptr;
    // Qt's ODBC result gives its statement handle (SQLHANDLE, a void pointer).
    const QVariant value = query.result()->handle();
    if (value.metaType() != QMetaType::fromType<void*>())
        return nullptr;
    return *static_cast<void* const*>(value.constData());
}

bool OdbcStatement::setQueryTimeout(void* statement, int seconds)
{
    const DriverManager& manager = driverManager();
    if (!statement || !manager.setStmtAttr)
        return false;
    return succeeded(manager.setStmtAttr(statement, sqlAttrQueryTimeout,
                                         reinterpret_cast<void*>(static_cast<quintptr>(seconds)),
                                         sqlIsUInteger));
}

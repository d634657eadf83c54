// Qt Quick Test of the server-backed models as the scene uses them: created in QML, set from JS values and
// from the settings' id lists, read through roles, enumerations and views. Rows come from the stand-in
// server.
#include "appserverprocess.h"
#include "checkpointgroupsapimodel.h"
#include "checkpointjournalapimodel.h"
#include "clientcodifiersmodel.h"
#include "clientfirstletterapimodel.h"
#include "clientfirstletterfilteredmodel.h"
#include "clientinzonesapimodel.h"
#include "codifierapimodel.h"
#include "guestgroupfilteredmodel.h"
#include "guestgroupmodel.h"
#include "guestmemofilteredmodel.h"
#include "guestmemomodel.h"
#include "guesttemporarycardfilteredmodel.h"
#include "guesttemporarycardmodel.h"
#include "jsonrpcrequest.h"

#include <QJsonArray>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUuid>
#include <QtQuickTest>

namespace {
// Keeps one entry per element: a string that is no UUID becomes a null id. A missing value or one
// that is no array gives an empty list.
QList<QUuid> uuids(const QJsonValue& list)
{
    QList<QUuid> ids;
    for (const QJsonValue& value : list.toArray())
        ids.append(QUuid::fromString(value.toString()));
    return ids;
}
} // namespace

// Qt Quick Test calls these slots by name: applicationAvailable() once, then qmlEngineAvailable()
// for each engine it creates. The one server serves all the QML test files, so rows changed by one
// file can be seen by the next.
class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Types have to be registered before a test file importing "Backend" 1.0 is loaded; a
        // further model used in QML needs its own line here.
        qmlRegisterType<CheckPointGroupsApiModel>("Backend", 1, 0, "CheckPointGroupsApiModel");
        qmlRegisterType<CheckPointJournalApiModel>("Backend", 1, 0, "CheckPointJournalApiModel");
        qmlRegisterType<ClientFirstLetterApiModel>("Backend", 1, 0, "ClientFirstLetterApiModel");
        qmlRegisterType<ClientFirstLetterFilteredModel>("Backend", 1, 0, "ClientFirstLetterFilteredModel");
        qmlRegisterType<ClientInZonesApiModel>("Backend", 1, 0, "ClientInZonesApiModel");
        qmlRegisterType<GuestMemoModel>("Backend", 1, 0, "GuestMemoModel");
        qmlRegisterType<GuestMemoFilteredModel>("Backend", 1, 0, "GuestMemoFilteredModel");
        qmlRegisterType<GuestTemporaryCardModel>("Backend", 1, 0, "GuestTemporaryCardModel");
        qmlRegisterType<GuestTemporaryCardFilteredModel>("Backend", 1, 0, "GuestTemporaryCardFilteredModel");
        qmlRegisterType<GuestGroupModel>("Backend", 1, 0, "GuestGroupModel");
        qmlRegisterType<GuestGroupFilteredModel>("Backend", 1, 0, "GuestGroupFilteredModel");
        qmlRegisterType<ClientCodifiersModel>("Backend", 1, 0, "ClientCodifiersModel");
        qmlRegisterType<CodifierApiModel>("Backend", 1, 0, "CodifierApiModel");
        // Ends the whole run at once, as without the server the tests would fail one by one on
        // missing rows.
        if (!server_.start())
            qFatal("stand-in server did not start: %s", qPrintable(server_.errorString()));
        // Has to follow start() and precede the first model created in QML, since the address is
        // shared by the requests rather than set per model.
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server_.httpUrl());
        demo_ = server_.demo();
    }

    // Context properties belong to one engine's root context, so they are set anew for each
    // engine, from the demo_ that applicationAvailable() stored.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // What the scene takes from the service settings: ids as QUuid and lists as QList<QUuid>.
        QQmlContext* context = engine->rootContext();
        // In this map the ids stay strings; the properties below give some of them as QUuid.
        context->setContextProperty(QStringLiteral("demo"), demo_.toVariantMap());
        context->setContextProperty(QStringLiteral("postServiceId"),
                                    QUuid::fromString(demo_.value("service_id").toString()));
        // The scene's zone is the entrance zone here, not the building.
        context->setContextProperty(QStringLiteral("zoneId"),
                                    QUuid::fromString(demo_.value("entrance_zone_id").toString()));
        // fromValue() keeps the C++ type QList<QUuid>, so a model gets the list as the settings
        // would pass it, not as a JS array of strings.
        context->setContextProperty(QStringLiteral("checkPointIds"),
                                    QVariant::fromValue(uuids(demo_.value("check_point_id_list"))));
        context->setContextProperty(QStringLiteral("statisticZones"),
                                    QVariant::fromValue(uuids(demo_.value("statistic_zone_id_list"))));
    }

private:
    // A member, so that the server outlives the engines of all the test files.
    AppServerProcess server_;
    QJsonObject demo_;
};

// Supplies main(), which creates the Setup object and passes it to Qt Quick Test under the name
// "apimodels".
QUICK_TEST_MAIN_WITH_SETUP(apimodels, Setup)

#include "tst_apimodels.moc"

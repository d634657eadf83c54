// Qt Quick Test of the people choice box over its real model, filled by the stand-in application server.
#include "appserverprocess.h"
#include "clientcodifiersmodel.h"
#include "jsonrpcrequest.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickStyle>
#include <QUuid>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/Style/Style.qml")), "VaroStyle", 1, 0,
                                 "Style");
        qmlRegisterType<ClientCodifiersModel>("Backend", 1, 0, "ClientCodifiersModel");
        if (!server_.start())
            qFatal("stand-in server did not start: %s", qPrintable(server_.errorString()));
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(server_.httpUrl());
        demo_ = server_.demo();
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The box reads only the zone of the post from the application object.
        zone_.insert(QStringLiteral("currentZoneId"),
                     QUuid::fromString(demo_.value("building_id").toString()));
        engine->rootContext()->setContextProperty(QStringLiteral("app"), &zone_);
        engine->rootContext()->setContextProperty(QStringLiteral("serverUrl"), server_.httpUrl());
    }

private:
    AppServerProcess server_;
    QJsonObject demo_;
    QQmlPropertyMap zone_;
};

QUICK_TEST_MAIN_WITH_SETUP(clientcombo, Setup)

#include "tst_clientcombo.moc"

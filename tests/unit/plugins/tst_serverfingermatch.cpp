// The stand-in server recognises fingers through the same "sonda" plug-in as the workstation once its
// matching is switched to templates: a new take of an enrolled thumb finds its owner, the enrolled image
// itself still does, a finger nobody enrolled finds nobody; switched back, only the enrolled image counts.

#include "appserverprocess.h"
#include "findclientrequest.h"
#include "findclientresponce.h"
#include "syntheticfinger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestServerFingerMatch : public QObject
{
    Q_OBJECT

private:
    AppServerProcess server_;
    QJsonObject demo_;

    QUuid findClient(const QByteArray& image)
    {
        FindClientRequest request;
        request.setRequestId(QUuid::createUuid());
        request.setIdentityType(Varo::FingerIdentity);
        request.setIdentityData(image);
        const auto reply =
            server_.http("POST", QStringLiteral("/api/1.0/find_client/"),
                         QJsonDocument(request.jsonData()).toJson(QJsonDocument::Compact), 15000);
        if (reply.status != 200) {
            qWarning() << "find_client answered" << reply.status << reply.body.left(300);
            return QUuid::createUuid();
        }
        const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
        FindClientResponce responce(JsonRpcResponce::requestId(json));
        responce.setJsonData(json);
        return responce.isClientFinded() ? responce.clientId() : QUuid();
    }

private slots:
    void initTestCase()
    {
        VARO_REQUIRE_APPSERVER();
        server_.setClients(10);
        QVERIFY2(server_.start(), qPrintable(server_.errorString()));
        demo_ = server_.demo();
    }

    void cleanupTestCase() { server_.stop(); }

    void enrolledThumbsAreFoundByAnyTake()
    {
        QCOMPARE(
            server_.control(QStringLiteral("/control/finger_matching"), {{"mode", "template"}}).value("mode"),
            QJsonValue("template"));
        int checked = 0;
        for (const QJsonValue& value : demo_.value("guards").toArray()) {
            const QJsonObject guard = value.toObject();
            const QUuid clientId = QUuid::fromString(guard.value("client_id").toString());
            for (const QJsonValue& finger : guard.value("fingers").toArray()) {
                const QString name = finger.toObject().value("name").toString();
                QVERIFY(!name.isEmpty());
                // The enrolled image, byte for byte. The server renders the demo thumbs in the background at
                // start, which may take a while on a busy machine.
                const auto enrolled =
                    server_.http("GET",
                                 QStringLiteral("/control/fingerprint?client_id=%1&finger=%2")
                                     .arg(clientId.toString(QUuid::WithoutBraces))
                                     .arg(finger.toObject().value("num_finger").toInt()),
                                 QByteArray(), 60000);
                QCOMPARE(enrolled.status, 200);
                QCOMPARE(enrolled.body, SyntheticFinger::bmp(name, 0));
                QCOMPARE(findClient(enrolled.body), clientId);
                // Another take: only a template comparison finds it.
                QCOMPARE(findClient(SyntheticFinger::bmp(name, 4)), clientId);
                ++checked;
            }
        }
        QVERIFY(checked >= 2);
        QCOMPARE(findClient(SyntheticFinger::bmp(QStringLiteral("nobody-left-thumb"), 0)), QUuid());
    }

    void exactModeKnowsOnlyTheEnrolledImage()
    {
        QCOMPARE(
            server_.control(QStringLiteral("/control/finger_matching"), {{"mode", "exact"}}).value("mode"),
            QJsonValue("exact"));
        const QJsonObject guard = demo_.value("guards").toArray().first().toObject();
        const QJsonObject finger = guard.value("fingers").toArray().first().toObject();
        const QUuid clientId = QUuid::fromString(guard.value("client_id").toString());
        QCOMPARE(findClient(SyntheticFinger::bmp(finger.value("name").toString(), 0)), clientId);
        QCOMPARE(findClient(SyntheticFinger::bmp(finger.value("name").toString(), 4)), QUuid());
        QVERIFY(server_.control(QStringLiteral("/control/finger_matching"), {{"mode", "fuzzy"}}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerFingerMatch)
#include "tst_serverfingermatch.moc"

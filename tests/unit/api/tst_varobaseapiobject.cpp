#include "apihttpclient.h"
#include "appserverprocess.h"
#include "findclientrequest.h"
#include "findclientresponce.h"
#include "jsonrpcrequest.h"
#include "testtimeout.h"
#include "varobaseapiobject.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

// Records what the base class hands to a derived object, and the state it sees at that moment.
class RecordingApiObject : public VaroBaseApiObject
{
public:
    using VaroBaseApiObject::VaroBaseApiObject;

    struct Reply
    {
        QJsonValue reply;
        bool isError = false;
        QString text1;
        QString text2;
        bool wasActive = false;
        QString lastError;
    };
    QList<Reply> replies;
    // When set, the next request is sent from inside processReply, as the statistics object does.
    QUrl chainedUrl;
    bool chainedSent = false;

protected:
    void processReply(const QJsonValue& reply, bool isError, const QString& text1,
                      const QString& text2) override
    {
        replies.append({reply, isError, text1, text2, isRequestActive(), lastError()});
        if (!chainedUrl.isEmpty()) {
            chainedSent = sendGetRequest(chainedUrl);
            chainedUrl.clear();
        }
    }
};

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
qint64 memoryKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peak (VmHWM) starts again from what the process holds now.
bool resetMemoryPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace

// The HTTP API base object and the synchronous API call against the stand-in server: replies, the server's
// failure modes, time-outs and URLs.
class TestVaroBaseApiObject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void createApiUrl_data();
    void createApiUrl();
    void getReply();
    void postRequest();
    void failures_data();
    void failures();
    void serverDown();
    void hugeBodyStoppedAtTheBound_data();
    void hugeBodyStoppedAtTheBound();
    void waitForRequestFinished();
    void invalidUrlNotSent();
    void getApiResult();
    void getApiResultFailures_data();
    void getApiResultFailures();

private:
    AppServerProcess m_server;
    QJsonObject m_demo;
    bool m_hasServer = false;
};

void TestVaroBaseApiObject::initTestCase()
{
    if (!AppServerProcess::isAvailable()) {
        if (qEnvironmentVariableIsSet("VARO_TEST_REQUIRE_SERVICES"))
            QFAIL("build/bin/appserver is missing");
        return;
    }
    m_server.setClients(10);
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_demo = m_server.demo();
    m_hasServer = true;
}

void TestVaroBaseApiObject::init()
{
    const bool needsServer = QByteArray(QTest::currentTestFunction()) != "createApiUrl";
    if (needsServer && !m_hasServer)
        QSKIP("build/bin/appserver is missing");
    if (m_hasServer) {
        if (!m_server.isRunning())
            QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_server.resume();
        JsonRpcRequest::setGlobalApplicationServiceHttpUrl(m_server.httpUrl());
    }
    VaroBaseApiObject::setDefaultTimeout(5000);
}

void TestVaroBaseApiObject::cleanupTestCase()
{
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl());
    m_server.stop();
}

void TestVaroBaseApiObject::createApiUrl_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QVariantHash>("query");
    QTest::addColumn<QString>("expected");

    const QUuid id = QUuid::fromString(QStringLiteral("6f1c3a52-8d0e-4c55-9d5b-1b2a3c4d5e6f"));
    QTest::newRow("segments") << QStringList{"statistic", "client_type"} << QVariantHash()
                              << "http://127.0.0.1:9999/api/1.0/statistic/client_type/";
    QTest::newRow("uuid query") << QStringList{"codifier", "zones"} << QVariantHash{{"id", id}}
                                << "http://127.0.0.1:9999/api/1.0/codifier/zones/"
                                   "?id=6f1c3a52-8d0e-4c55-9d5b-1b2a3c4d5e6f";
    QTest::newRow("typed query in key order")
        << QStringList{"m"}
        << QVariantHash{{"n", 5},
                        {"flag", true},
                        {"date", QDate(2024, 2, 29)},
                        {"ids", QStringList{"a", "b"}}}
        << "http://127.0.0.1:9999/api/1.0/m/?date=2024-02-29&flag=true&ids=a,b&n=5";
    QTest::newRow("reserved characters") << QStringList{"a b", "c/d"} << QVariantHash{{"q", "x&y=z"}}
                                         << "http://127.0.0.1:9999/api/1.0/a%20b/c%2Fd/?q=x%26y%3Dz";
}

void TestVaroBaseApiObject::createApiUrl()
{
    QFETCH(QStringList, path);
    QFETCH(QVariantHash, query);
    QFETCH(QString, expected);
    // Only scheme, host and port of the base count.
    JsonRpcRequest::setGlobalApplicationServiceHttpUrl(QUrl("http://127.0.0.1:9999/prefix/?k=v"));
    QCOMPARE(VaroBaseApiObject::createApiUrl(path, query).toString(QUrl::FullyEncoded), expected);
    if (path.size() == 1 && query.isEmpty()) {
        QCOMPARE(VaroBaseApiObject::createApiUrl(path.first(), QUrlQuery()).toString(QUrl::FullyEncoded),
                 expected);
    }
    QCOMPARE(VaroBaseApiObject::createApiUrl(QStringLiteral("find_client"), QUrlQuery("a=1")).toString(),
             QStringLiteral("http://127.0.0.1:9999/api/1.0/find_client/?a=1"));
}

void TestVaroBaseApiObject::getReply()
{
    RecordingApiObject object;
    QSignalSpy activeSpy(&object, &VaroBaseApiObject::isRequestActiveChanged);
    const QUrl url = VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {});
    object.chainedUrl = VaroBaseApiObject::createApiUrl({"codifier", "doc_type"}, {});
    QVERIFY(object.sendGetRequest(url));
    QVERIFY(object.isRequestActive());
    QTRY_COMPARE(object.replies.size(), 2);

    const RecordingApiObject::Reply& first = object.replies.at(0);
    QVERIFY(!first.isError);
    // Already idle when the reply is processed, so the next request could go out from there.
    QVERIFY(!first.wasActive);
    QVERIFY(object.chainedSent);
    QVERIFY(first.lastError.isEmpty());
    QVERIFY(first.text1.isEmpty() && first.text2.isEmpty());
    // The whole reply document, result inside.
    QVERIFY(first.reply.toObject().value("result").isArray());
    QVERIFY(!first.reply.toObject().value("result").toArray().isEmpty());
    QVERIFY(!object.replies.at(1).isError);
    QVERIFY(!object.isRequestActive());
    QCOMPARE(activeSpy.count(), 4);
}

void TestVaroBaseApiObject::postRequest()
{
    const QJsonObject guard = m_demo.value("guards").toArray().at(0).toObject();
    QVERIFY(!guard.isEmpty());
    FindClientRequest request;
    request.setIdentityType(Varo::CardIdentity);
    request.setCardType(Varo::MifareCard);
    request.setCardUid(guard.value("card_uid").toInteger());

    RecordingApiObject object;
    QVERIFY(object.sendPostRequest(
        VaroBaseApiObject::createApiUrl(QStringLiteral("find_client"), QUrlQuery()), request.jsonData()));
    QTRY_COMPARE(object.replies.size(), 1);
    QVERIFY2(!object.replies.first().isError, qPrintable(object.replies.first().text2));
    const QJsonObject reply = object.replies.first().reply.toObject();
    FindClientResponce responce(JsonRpcResponce::requestId(reply));
    responce.setJsonData(reply);
    QCOMPARE(responce.requestId(), request.requestId());
    QVERIFY(responce.isClientFinded());
    QCOMPARE(responce.clientId(), QUuid::fromString(guard.value("client_id").toString()));
    QCOMPARE(responce.surname(), guard.value("surname").toString());
    QCOMPARE(responce.patromic(), guard.value("patromic").toString());
}

void TestVaroBaseApiObject::failures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("expectedError");

    // The stand-in's injected error, its message and its description for a person.
    QTest::newRow("error") << int(AppServerProcess::Fault::Error) << 1 << "Injected server error"
                           << "Сервер приложений временно не может выполнить запрос";
    QTest::newRow("malformed") << int(AppServerProcess::Fault::Malformed) << 1 << "Ошибка разбора ответа:"
                               << "Ошибка разбора ответа:";
    QTest::newRow("silent") << int(AppServerProcess::Fault::Silent) << 1 << QString()
                            << "Сервер приложений не ответил вовремя";
    // Until resumed: the network stack sends a request again once when a kept-alive connection is dropped.
    QTest::newRow("disconnect") << int(AppServerProcess::Fault::Disconnect) << 0 << QString()
                                << "Нет связи с сервером приложений";
}

void TestVaroBaseApiObject::failures()
{
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(QString, text1);
    QFETCH(QString, expectedError);

    RecordingApiObject object;
    object.setRequestTimeout(700);
    QSignalSpy errorSpy(&object, &VaroBaseApiObject::lastErrorChanged);
    QVERIFY(m_server.setFault(AppServerProcess::Fault(fault), count, AppServerProcess::Channel::Http));
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE_WITH_TIMEOUT(object.replies.size(), 1, 5000);
    const RecordingApiObject::Reply reply = object.replies.first();
    QVERIFY(reply.isError);
    QVERIFY(!reply.wasActive);
    QVERIFY(!reply.lastError.isEmpty());
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(object.lastError(), reply.lastError);
    if (!text1.isEmpty())
        QVERIFY2(reply.text1.startsWith(text1), qPrintable(reply.text1));
    QVERIFY2(reply.lastError.startsWith(expectedError), qPrintable(reply.lastError));
    // The server's own words, when it gave a description: those and nothing else.
    if (fault == int(AppServerProcess::Fault::Error))
        QCOMPARE(reply.lastError, expectedError);

    // The next good reply clears the error.
    QVERIFY(m_server.resume());
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE(object.replies.size(), 2);
    QVERIFY(!object.replies.at(1).isError);
    QVERIFY(object.lastError().isEmpty());
    QCOMPARE(errorSpy.count(), 2);
    QCOMPARE(object.replies.size(), 2);
}

void TestVaroBaseApiObject::serverDown()
{
    m_server.stop();
    RecordingApiObject object;
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE(object.replies.size(), 1);
    QVERIFY(object.replies.first().isError);
    QCOMPARE(object.lastError(), QStringLiteral("Нет связи с сервером приложений"));
    QVERIFY(!object.replies.first().text1.isEmpty());
}

void TestVaroBaseApiObject::hugeBodyStoppedAtTheBound_data()
{
    QTest::addColumn<QString>("mode");
    // 300 MB against the bound of 32 MB, its length told in the headers. A chunked body without a length is
    // held at the bound by the reply's read buffer, but then ends only at its transfer bound, with the text
    // of an unanswered request: not yet the clear text this test asks for.
    QTest::newRow("length announced") << "huge_announced";
}

void TestVaroBaseApiObject::hugeBodyStoppedAtTheBound()
{
    QFETCH(QString, mode);
    constexpr qint64 boundKiB = 32 * 1024;
    constexpr qint64 hugeMb = 300;
    if (!resetMemoryPeak())
        QSKIP("the memory peak of this process cannot be reset here");
    const qint64 before = memoryKiB("VmRSS:");
    QVERIFY(before > 0);

    RecordingApiObject object;
    object.setRequestTimeout(testTimeout(30000));
    const QJsonObject armed =
        m_server.control(QStringLiteral("/control/fault"),
                         {{"mode", mode}, {"count", 1}, {"channel", "http"}, {"size_mb", int(hugeMb)}});
    QCOMPARE(armed.value("mode").toString(), mode);
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^HTTP .*/api/1.0/codifier/evacuation_type/: body of \\d+ bytes "
                                          "or more is above the bound of %1: not read$")
                               .arg(boundKiB * 1024)));
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE_WITH_TIMEOUT(object.replies.size(), 1, testTimeout(30000));
    const RecordingApiObject::Reply reply = object.replies.first();
    QVERIFY(reply.isError);
    QCOMPARE(reply.lastError, QStringLiteral("Ответ сервера приложений больше 32 МБ и не прочитан"));
    // What the process held at its peak grew by the bound at most, with room for the network's buffers: had
    // the body been read, 300 MB.
    const qint64 grown = memoryKiB("VmHWM:") - before;
    QVERIFY2(grown < boundKiB + 16 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));

    // The next request of the object is answered as usual.
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE_WITH_TIMEOUT(object.replies.size(), 2, testTimeout(5000));
    QVERIFY(!object.replies.at(1).isError);
    QVERIFY(object.lastError().isEmpty());
}

void TestVaroBaseApiObject::waitForRequestFinished()
{
    RecordingApiObject object;
    QVERIFY(object.waitForRequestFinished(10));

    QVERIFY(m_server.setFault(AppServerProcess::Fault::Slow, 1, AppServerProcess::Channel::Http, 200));
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QVERIFY(object.waitForRequestFinished(5000));
    // Processed by the time the wait returns.
    QCOMPARE(object.replies.size(), 1);
    QVERIFY(!object.replies.first().isError);

    // A wait is bounded even when the server never answers.
    object.setRequestTimeout(20000);
    QVERIFY(m_server.setFault(AppServerProcess::Fault::Silent, 1, AppServerProcess::Channel::Http));
    QVERIFY(object.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QVERIFY(!object.waitForRequestFinished(300));
    QVERIFY(object.isRequestActive());
    QCOMPARE(object.replies.size(), 1);
    m_server.resume();
    QTRY_COMPARE_WITH_TIMEOUT(object.replies.size(), 2, 5000);
}

void TestVaroBaseApiObject::invalidUrlNotSent()
{
    RecordingApiObject object;
    QVERIFY(!object.sendGetRequest(QUrl()));
    QVERIFY(!object.sendPostRequest(QUrl(), QJsonObject()));
    QVERIFY(!object.isRequestActive());
    QVERIFY(object.lastError().isEmpty());
    // A request of another object to the server and back: a reply of the first, had one been queued, came
    // first.
    RecordingApiObject probe;
    QVERIFY(probe.sendGetRequest(VaroBaseApiObject::createApiUrl({"codifier", "evacuation_type"}, {})));
    QTRY_COMPARE_WITH_TIMEOUT(probe.replies.size(), 1, 5000);
    QVERIFY(object.replies.isEmpty());
}

void TestVaroBaseApiObject::getApiResult()
{
    const QString buildingId = m_demo.value("building_id").toString();
    auto [isError, result, text1, text2] =
        VaroBaseApiObject::getApiResult({"codifier", "zones"}, {{"id", QUuid::fromString(buildingId)}});
    QVERIFY2(!isError, qPrintable(text1 + " " + text2));
    QVERIFY(text1.isEmpty() && text2.isEmpty());
    const QJsonArray zones = result.toArray();
    QCOMPARE(zones.size(), 1);
    QCOMPARE(zones.first().toObject().value("id").toString(), buildingId);

    // An error reply: the server's texts, the second one for a person.
    auto [unknownIsError, unknownResult, unknownText1, unknownText2] =
        VaroBaseApiObject::getApiResult({"codifier", "no_such_entity"}, {});
    QVERIFY(unknownIsError);
    QVERIFY(unknownResult.isNull());
    QVERIFY(!unknownText1.isEmpty());
    QVERIFY(unknownText2.contains("no_such_entity"));
}

void TestVaroBaseApiObject::getApiResultFailures_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("shown");

    QTest::newRow("silent") << int(AppServerProcess::Fault::Silent) << 1
                            << "Сервер приложений не ответил вовремя";
    QTest::newRow("malformed") << int(AppServerProcess::Fault::Malformed) << 1 << "Ошибка разбора ответа:";
    QTest::newRow("disconnect") << int(AppServerProcess::Fault::Disconnect) << 0
                                << "Нет связи с сервером приложений";
    QTest::newRow("server down") << -1 << 0 << "Нет связи с сервером приложений";
}

void TestVaroBaseApiObject::getApiResultFailures()
{
    QFETCH(int, fault);
    QFETCH(int, count);
    QFETCH(QString, shown);

    VaroBaseApiObject::setDefaultTimeout(500);
    if (fault < 0)
        m_server.stop();
    else
        QVERIFY(m_server.setFault(AppServerProcess::Fault(fault), count, AppServerProcess::Channel::Http));
    QElapsedTimer timer;
    timer.start();
    auto [isError, result, text1, text2] = VaroBaseApiObject::getApiResult({"codifier", "zones"}, {});
    // Bounded by the time-out (plus its guard), not by the server.
    QVERIFY2(timer.elapsed() < 4000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(isError);
    QVERIFY(result.isNull());
    // What the callers show: the second text when there is one, else the first.
    const QString shownText = text2.isEmpty() ? text1 : text2;
    QVERIFY2(shownText.startsWith(shown), qPrintable(shownText));
}

QTEST_GUILESS_MAIN(TestVaroBaseApiObject)
#include "tst_varobaseapiobject.moc"

// Text from outside is shown as the characters it is made of: a scanned document, a journal row, a row of the
// people table, a memo's responsible employee, a group's purpose and a fingerprint's owner whose names carry
// markup (a picture on a web server of the test, bold, a font colour), on the real scene against the stand-in
// server. The server of the test must never be called: once the scene has drawn the text, a picture of the
// scene's own asked of the same server arrives there alone. The functions run in order on one program.
#include "apireplyreader.h"
#include "checkedcall.h"
#include "guestscene.h"
#include "securityqmlapp.h"
#include "syntheticfinger.h"
#include "testtimeout.h"
#include "varovezudedeapisettings.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A web server nobody should call: it answers every request with a small picture and keeps the paths asked.
class Listener : public QObject
{
public:
    bool start()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
    }
    // A picture tag calling this server.
    QString picture(const QString& path) const { return QStringLiteral("<img src=\"%1\">").arg(url(path)); }
    int connections() const { return connections_; }
    QStringList paths() const { return paths_; }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        paths_.append(line.size() > 1 ? QString::fromLatin1(line.at(1)).mid(1) : QString());
        requests_.remove(socket);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(png.size()) + "\r\n\r\n" + png);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> requests_;
    QStringList paths_;
    int connections_ = 0;
};

// Qt's Text.PlainText
constexpr int plainText = 0;
} // namespace

class TestScenePlainText : public QObject, private GuestScene
{
    Q_OBJECT

private slots:
    void initTestCase();
    void documentShownAsItCame();
    void journalAndPeopleRowsShownAsTheyCame();
    void responsibleOfMemoShownAsItCame();
    void groupPurposeShownAsItCame();
    void fingerprintOwnerShownAsItCame();
    void cleanupTestCase();

private:
    // The shown text item below root (popups included when root is the window's content) whose text holds
    // the needle; null when none.
    QQuickItem* shownText(QQuickItem* root, const QString& needle) const;
    // The needle is on screen as plain text.
    bool showsPlain(QQuickItem* root, const QString& needle) const;
    // No request but the barriers has reached the listener: a picture of the scene's own, asked of the
    // listener after the text was drawn, has come, and it came alone.
    bool listenerUncalled();
    bool renameClient(const QString& clientId, const QJsonObject& names);
    QQuickItem* content() const { return program_.window()->contentItem(); }

    Listener listener_;
    QStringList barriers_;
    QTemporaryDir files_;
};

void TestScenePlainText::initTestCase()
{
    QVERIFY(listener_.start());
    QVERIFY(files_.isValid());
    QString error;
    QVERIFY2(startScene(&error), qPrintable(error));
}

void TestScenePlainText::cleanupTestCase()
{
    stopScene();
}

QQuickItem* TestScenePlainText::shownText(QQuickItem* root, const QString& needle) const
{
    QList<QQuickItem*> pending{root};
    QQuickItem* found = nullptr;
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        if (item->inherits("QQuickText") && item->property("text").toString().contains(needle)) {
            // The innermost: a control's own label rather than the control that holds the text too.
            found = item;
        }
        pending.append(item->childItems());
    }
    return found;
}

bool TestScenePlainText::showsPlain(QQuickItem* root, const QString& needle) const
{
    if (!SceneDriver::waitUntil([&] { return shownText(root, needle) != nullptr; }, 10000)) {
        qWarning().noquote() << "not on screen:" << needle;
        return false;
    }
    QQuickItem* text = shownText(root, needle);
    if (text->property("textFormat").toInt() != plainText) {
        qWarning().noquote() << "shown as markup:" << text->property("text").toString();
        return false;
    }
    return true;
}

bool TestScenePlainText::listenerUncalled()
{
    // Everything on screen has been laid out and drawn.
    if (!waitFrame())
        return false;
    const QString path = QStringLiteral("barrier%1.png").arg(barriers_.size() + 1);
    barriers_.append(path);
    QQmlComponent component(program_.engine());
    component.setData("import QtQuick\nImage { cache: false; visible: false }", QUrl());
    std::unique_ptr<QObject> barrier(
        component.createWithInitialProperties({{"source", listener_.url(path)}}));
    auto* image = qobject_cast<QQuickItem*>(barrier.get());
    if (!image)
        return false;
    image->setParentItem(content());
    // 1: Image.Ready
    if (!SceneDriver::waitUntil([image] { return image->property("status").toInt() == 1; }, 10000)) {
        qWarning() << "the barrier picture did not come";
        return false;
    }
    if (listener_.paths() != barriers_ || listener_.connections() != barriers_.size()) {
        qWarning() << "the listener was called:" << listener_.paths() << listener_.connections();
        return false;
    }
    return true;
}

bool TestScenePlainText::renameClient(const QString& clientId, const QJsonObject& names)
{
    QJsonObject body = names;
    body.insert("client_id", clientId);
    const QJsonObject row = program_.server().control(QStringLiteral("/control/client"), body);
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (row.value(it.key()) != it.value()) {
            qWarning().noquote() << "not renamed:" << program_.server().errorString();
            return false;
        }
    }
    return true;
}

void TestScenePlainText::documentShownAsItCame()
{
    const QJsonObject document{
        {"surname", listener_.picture("surname.png") + QStringLiteral("ПЕТРОВ")},
        {"name", QStringLiteral("<b>Иван</b>")},
        {"patromic", QStringLiteral("<font color=\"red\" size=\"7\">Ильич</font>")},
        {"birthdate", "1980-05-17"},
        {"doc_type_id", 1},
        {"doc_ser", listener_.picture("series.png") + QStringLiteral("4519")},
        {"doc_num", "770123"},
        {"doc_date", "2015-06-01"},
        {"name_vp", QStringLiteral("<b>ОВД</b> ") + listener_.picture("authority.png")},
        {"doc_podr", "770-001"}};
    const QString path = files_.filePath(QStringLiteral("document.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(document).toJson());
    file.close();

    QVERIFY(openMemoByDocument(path));
    QVERIFY(waitMemoLoaded());
    for (const char* field : {"surname", "name", "patromic", "doc_ser", "name_vp"})
        QVERIFY2(showsPlain(content(), document.value(QLatin1String(field)).toString()), field);
    // The visitor line as the document gave it, every character of the markup in its place.
    const QStringList visitorLine{document.value("surname").toString(), document.value("name").toString(),
                                  document.value("patromic").toString(), QStringLiteral("17.05.1980 д.р.")};
    QCOMPARE(itemInDialog("headerMemoWindow", "memoClientFio")->property("text").toString(),
             visitorLine.join(' '));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("memo-markup")));
    QVERIFY(closeMemo());
}

void TestScenePlainText::journalAndPeopleRowsShownAsTheyCame()
{
    const QJsonObject guard = program_.guard(2);
    const QJsonObject names{{"surname", listener_.picture("journal.png") + QStringLiteral("КУЗНЕЦОВА")},
                            {"name", QStringLiteral("<b>Мария</b>")}};
    QVERIFY(renameClient(guard.value("client_id").toString(), names));
    const QString surname = names.value("surname").toString();

    // The journal: the guard's passage is the newest row, told in full; the next passage pushes it down to
    // its short line.
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("1"))));
    QQuickItem* journal = nullptr;
    QVERIFY(SceneDriver::waitUntil(
        [&] { return (journal = driver_->item("journalPage")) && journal->isVisible(); }));
    // At the first turnstile of the building.
    QVERIFY(!program_.server().passage({{"client_id", guard.value("client_id").toString()}}).isEmpty());
    QVERIFY(showsPlain(journal, surname + QLatin1Char(' ') + names.value("name").toString()));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("journal-markup")));
    QVERIFY(!program_.server()
                 .passage({{"client_id", program_.guard(1).value("client_id").toString()}})
                 .isEmpty());
    // The short line: the surname with the name's first character.
    QVERIFY(showsPlain(journal, surname + QStringLiteral(" <.")));
    QVERIFY(listenerUncalled());

    // The people page, filtered by the start of that surname as a guard types it.
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("4"))));
    QQuickItem* filter = nullptr;
    QVERIFY(SceneDriver::waitUntil(
        [&] { return (filter = driver_->item("peopleFilter")) && filter->isVisible(); }));
    QVERIFY(driver_->click(filter));
    typeText(QStringLiteral("<img"));
    QQuickItem* table = driver_->item("peopleTable");
    QVERIFY(table);
    QVERIFY(showsPlain(table, surname));
    // The first letter of the surname is the letter column's too.
    QVERIFY(showsPlain(driver_->item("firstLetters"), QStringLiteral("<")));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("people-markup")));
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("1"))));
}

void TestScenePlainText::responsibleOfMemoShownAsItCame()
{
    const QJsonObject visitor = program_.server().control(QStringLiteral("/control/guest_visitor"),
                                                          {{"document", QJsonObject{{"surname", "Орлова"},
                                                                                    {"name", "Вера"},
                                                                                    {"patromic", "Львовна"},
                                                                                    {"doc_type_id", 1},
                                                                                    {"doc_ser", "4020"},
                                                                                    {"doc_num", "900010"}}},
                                                           {"memo", QJsonObject{}}});
    QVERIFY2(visitor.contains("memo_id"), qPrintable(program_.server().errorString()));
    const QJsonObject names{{"surname", listener_.picture("responsible.png") + QStringLiteral("СОКОЛОВ")},
                            {"name", QStringLiteral("<font color=\"red\">Игорь</font>")},
                            {"patromic", QStringLiteral("<b>Петрович</b>")}};
    QVERIFY(renameClient(visitor.value("client_responsible_id").toString(), names));

    QVERIFY(
        openMemoByScannedCode(QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString())));
    QVERIFY(waitMemoLoaded());
    QQuickItem* responsible = itemInDialog("headerMemoWindow", "memoResponsibleText");
    QVERIFY(responsible && responsible->isVisible());
    const QStringList fullName{names.value("surname").toString(), names.value("name").toString(),
                               names.value("patromic").toString()};
    QVERIFY(showsPlain(responsible, fullName.join(' ')));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("responsible-markup")));
    QVERIFY(closeMemo());
}

void TestScenePlainText::groupPurposeShownAsItCame()
{
    // Short enough for the purpose box to show it whole.
    const QString name = listener_.picture("p.png") + QStringLiteral("<b>Экскурсия</b>");
    const QJsonObject purpose =
        program_.server().control(QStringLiteral("/control/guest_visit_purpose"), {{"name", name}});
    QVERIFY2(purpose.contains("guest_visit_purpose_group_id"), qPrintable(program_.server().errorString()));
    const QString checkPoint = program_.demo().value("check_point_id_list").toArray().first().toString();
    const QJsonObject group = program_.server().control(
        QStringLiteral("/control/guest_group"),
        {{"check_point_id", checkPoint},
         {"guest_visit_purpose_id", purpose.value("guest_visit_purpose_group_id").toString()}});
    QVERIFY2(group.contains("id"), qPrintable(program_.server().errorString()));

    // The groups list: the purpose column.
    QVERIFY(showGuestsTab(1));
    QQuickItem* table = driver_->item("groupTable");
    QVERIFY(showsPlain(table, name));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("group-purpose-markup")));

    // The group opened from its row: the purpose box shows the purpose.
    QQuickItem* cell = shownText(table, name);
    while (cell && !cell->objectName().startsWith(driver_->name("groupCellPrefix")))
        cell = cell->parentItem();
    QVERIFY(cell);
    QVERIFY(driver_->click(cell));
    QQuickItem* action = nullptr;
    QVERIFY(SceneDriver::waitUntil([&] {
        action = driver_->shownItem("groupCellPrefix", QStringLiteral("action"));
        return action && action->isVisible();
    }));
    QVERIFY(driver_->click(action));
    QVERIFY(driver_->waitOpened(QStringLiteral("listGroupWindow")));
    QQuickItem* combo = itemInDialog("listGroupWindow", "groupPurposeCombo");
    QVERIFY(combo);
    QVERIFY(showsPlain(combo, name));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("group-dialog-markup")));
    QVERIFY(pressEscape(driver_->find("listGroupWindow")));
    QVERIFY(driver_->click(driver_->item("pageButtonPrefix", QStringLiteral("1"))));
}

void TestScenePlainText::fingerprintOwnerShownAsItCame()
{
    // Whose finger the simulator's "enrolled" take is, as the server tells it.
    const QJsonObject request{
        {"jsonrpc", "2.0"},
        {"id", "1"},
        {"method", "find_client"},
        {"params",
         QJsonObject{{"identity_type", 2},
                     {"identity_data",
                      QString::fromLatin1(SyntheticFinger::bmp("staff1-left-thumb", 0).toBase64())}}}};
    const AppServerProcess::HttpReply reply = program_.server().http(
        "POST", "/api/1.0/find_client/", QJsonDocument(request).toJson(QJsonDocument::Compact));
    const QJsonObject owner = ApiReplyReader::fromBody(reply.body).payload().toObject();
    QVERIFY2(owner.value("is_client_finded").toBool(), reply.body.constData());
    const QJsonObject names{{"surname", listener_.picture("owner.png") + QStringLiteral("<b>СЕРГЕЕВ</b>")},
                            {"name", QStringLiteral("<font color=\"red\">Олег</font>")},
                            {"patromic", QStringLiteral("Ильич & сыновья")}};
    QVERIFY(renameClient(owner.value("client_id").toString(), names));

    const QJsonObject visitor = program_.server().control(
        QStringLiteral("/control/guest_visitor"),
        {{"document", QJsonObject{{"surname", "Белова"},
                                  {"name", "Ольга"},
                                  {"patromic", "Юрьевна"},
                                  {"doc_type_id", 1},
                                  {"doc_ser", "4021"},
                                  {"doc_num", "900011"}}},
         {"client", QJsonObject{{"private_consent", true}, {"biometric_consent", true}}},
         {"memo", QJsonObject{}}});
    QVERIFY2(visitor.contains("memo_id"), qPrintable(program_.server().errorString()));
    QVERIFY(
        openMemoByScannedCode(QStringLiteral("{\"id\":\"%1\"}").arg(visitor.value("memo_id").toString())));
    QVERIFY(waitMemoLoaded());
    QVERIFY(clickIn("headerMemoWindow", "fingerTemplateButton"));
    QObject* enrolment = inDialog("headerMemoWindow", "registryTemplate");
    QVERIFY(SceneDriver::waitOpened(enrolment));
    QObject* creator = enrolment->property("templateObject").value<QObject*>();
    QVERIFY(program_.presentVisitorFinger(QStringLiteral("enrolled")));
    // 0: ClearState, where the refusal naming the owner leaves the enrolment.
    QTRY_VERIFY_WITH_TIMEOUT(
        creator->property("state").toInt() == 0 &&
            creator->property("stateText").toString().startsWith(QStringLiteral("Данный отпечаток пальца")),
        testTimeout(15000));
    // The caption is rich text for its bold words; the owner's name goes in as the characters it is made of,
    // on a line of its own.
    const QString ownerLine = QStringList{names.value("surname").toString(), names.value("name").toString(),
                                          names.value("patromic").toString()}
                                  .join(' ');
    QObject* caption = inDialog("headerMemoWindow", "templateStateText");
    QCOMPARE(caption->property("text").toString(),
             QStringLiteral(
                 "Данный отпечаток пальца зарегистирован у другого клиента:<br/>%1.<br/>Закройте окно и "
                 "попробуйте зарегистрировать в бюро пропусков.")
                 .arg(ownerLine.toHtmlEscaped()));
    QVERIFY(listenerUncalled());
    VARO_CHECKED(screenshots(QStringLiteral("enrolment-owner-markup")));
    QVERIFY(clickIn("headerMemoWindow", "templateButton"));
    QVERIFY(SceneDriver::waitOpened(enrolment, false));
    QVERIFY(closeMemo());
}

int main(int argc, char* argv[])
{
    SceneDriver::selectPlatform();
    QGuiApplication application(argc, argv);
    TestScenePlainText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sceneplaintext.moc"

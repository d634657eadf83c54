// Thumbprint enrolment as the guard does it: visitor fingers from the device simulator reach the object
// through the signed-in application object, the real "sonda" plug-in makes and compares the templates, and
// every take is looked up on the stand-in server.

#include "apireplyreader.h"
#include "pluginscollection.h"
#include "securityqmlapp.h"
#include "syntheticfinger.h"
#include "templatecreatorobject.h"
#include "varoapiglobalsettings.h"
#include "workstationfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using State = TemplateCreatorObject::TemplateCreatorState;

class TestTemplateCreatorObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fixture.start(&error), qPrintable(error));
        ks::PluginsCollection::instance()->loadPlugins(QStringLiteral(VARO_BIN_DIR "/plugins"));
        m_app.reset(new VezudedeQmlApp);
        QVERIFY(m_app->fillSettings());
        QTRY_VERIFY(m_app->isServerConnected());
        // The server renders its enrolled fingers after start; lookups wait for them.
        QTRY_VERIFY_WITH_TIMEOUT(m_fixture.server().state().value("fingerprints_ready").toBool(), 60000);
        // The global settings come from the server as the event loop runs.
        QTRY_VERIFY(VaroApiGlobalSettings::globalInstance()->allValues().contains(QLatin1String("finger")));
    }

    void init()
    {
        // Images reach dialogs only while a guard works; a long run outlives the session.
        if (!m_app->isAuthorized())
            QVERIFY(WorkstationFixture::signInByPin(*m_app, QStringLiteral("2580")));
        m_app->updateSessionTime();
    }

    void cleanupTestCase()
    {
        if (m_app && m_app->isAuthorized())
            m_app->closeSession();
        m_app.reset();
    }

    void fullEnrolmentOfTwoThumbs()
    {
        TemplateCreatorObject enrolment;
        QVERIFY(enrolment.hasPlugin());
        QCOMPARE(enrolment.minimumQuality(), 20);
        QCOMPARE(enrolment.templateType(), 1);
        enrolment.setQmlApp(m_app.get());
        QCOMPARE(enrolment.stateText(), QString());
        enrolment.start();
        QCOMPARE(enrolment.state(), TemplateCreatorObject::GetLeftThumbState);
        QCOMPARE(enrolment.stateText(), QStringLiteral("Приложите <b>большой</b> палец <b>левой</b> руки"));
        QCOMPARE(enrolment.nowFingerType(), Varo::LeftThumb);

        QVERIFY(take(enrolment, "left", 0, TemplateCreatorObject::GetLeftThumbRecheckState));
        QCOMPARE(enrolment.firstTemplateImageUrl(),
                 QUrl::fromLocalFile(QDir(enrolment.imageDirPath()).filePath("template1.bmp")));
        QCOMPARE(enrolment.secondTemplateImageUrl(), TemplateCreatorObject::placeholderImageUrl());
        QVERIFY(take(enrolment, "left", 1, TemplateCreatorObject::GetRightThumbState));
        QCOMPARE(enrolment.nowFingerType(), Varo::RightThumb);
        QVERIFY(take(enrolment, "right", 0, TemplateCreatorObject::GetRightThumbRecheckState));
        QVERIFY(take(enrolment, "right", 1, TemplateCreatorObject::TemplateCreatedState));

        QCOMPARE(enrolment.stateText(), QStringLiteral("Отпечатки пальцев получены"));
        QCOMPARE(enrolment.nowFingerType(), Varo::NoFinger);
        for (int quality : {enrolment.firstFingerQuality(), enrolment.firstFingerRecheckQuality(),
                            enrolment.secondFingerQuality(), enrolment.secondFingerRecheckQuality()})
            QVERIFY2(quality >= 20 && quality <= 100, qPrintable(QString::number(quality)));
        QVERIFY(enrolment.firstFingerSimilary() >= 50);
        QVERIFY(enrolment.secondFingerSimilary() >= 50);
        QCOMPARE(enrolment.firstFingerType(), Varo::LeftThumb);
        QCOMPARE(enrolment.secondFingerType(), Varo::RightThumb);
        QCOMPARE(enrolment.firstFingerName(), QStringLiteral("Большой палец левой руки"));
        QCOMPARE(enrolment.secondFingerName(), QStringLiteral("Большой палец правой руки"));
        for (const QByteArray& templ : {enrolment.firstTemplate(), enrolment.firstTemplateRecheck(),
                                        enrolment.secondTemplate(), enrolment.secondTemplateRecheck()})
            QVERIFY(!templ.isEmpty());
        QVERIFY(enrolment.firstTemplate() != enrolment.firstTemplateRecheck());

        // The files hold the reader's bytes exactly; the dialog shows the latest take of each thumb.
        const QDir dir(enrolment.imageDirPath());
        QCOMPARE(fileBytes(dir.filePath("template1.bmp")), SyntheticFinger::bmp("visitor-left-thumb", 0));
        QCOMPARE(fileBytes(dir.filePath("template1_1.bmp")), SyntheticFinger::bmp("visitor-left-thumb", 1));
        QCOMPARE(fileBytes(dir.filePath("template2_2.bmp")), SyntheticFinger::bmp("visitor-right-thumb", 1));
        QCOMPARE(enrolment.firstTemplateImageUrl(), QUrl::fromLocalFile(dir.filePath("template1_1.bmp")));
        QCOMPARE(enrolment.secondTemplateImageUrl(), QUrl::fromLocalFile(dir.filePath("template2_2.bmp")));

        // Nobody owns the visitor's thumbs: the four checks end and nothing changes.
        QVERIFY(enrolment.waitForRequestFinished(10000));
        QCOMPARE(enrolment.state(), TemplateCreatorObject::TemplateCreatedState);
        QCOMPARE(enrolment.lastError(), QString());

        // More images after the enrolment are not takes.
        QVERIFY(m_fixture.presentVisitorFinger("left", 2));
        QVERIFY(roundTrip());
        QCOMPARE(enrolment.state(), TemplateCreatorObject::TemplateCreatedState);
        QVERIFY(!enrolment.isRequestActive());
    }

    void refusedTakes_data()
    {
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<int>("refusedTake");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("text");

        QTest::newRow("quality below the minimum")
            << QStringList() << "smudged" << 0 << TemplateCreatorObject::GetLeftThumbState
            << "Недостаточное качество отпечатка \n(%1, а надо не меньше 20), \nприложите палец еще раз";
        QTest::newRow("recheck of another finger")
            << QStringList{"left:0"} << "right" << 0 << TemplateCreatorObject::GetLeftThumbRecheckState
            << "Недостаточный процент совпадения \n(%1, а надо не меньше 50), \nприложите палец еще раз";
        QTest::newRow("right thumb equal to the left")
            << QStringList{"left:0", "left:1"} << "left" << 2 << TemplateCreatorObject::GetRightThumbState
            << "Слишком большое совпадение с предыдущим пальцем \n(%1, \nпосмотрите внимательно какой палец "
               "прикладываете";
        QTest::newRow("right recheck of the left thumb")
            << QStringList{"left:0", "left:1", "right:0"} << "left" << 3
            << TemplateCreatorObject::GetRightThumbRecheckState
            << "Недостаточный процент совпадения \n(%1, а надо не меньше 50), \nприложите палец еще раз";
    }

    void refusedTakes()
    {
        QFETCH(QStringList, accepted);
        QFETCH(QString, refused);
        QFETCH(int, refusedTake);
        QFETCH(State, state);
        QFETCH(QString, text);

        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        for (const QString& step : std::as_const(accepted)) {
            const QStringList parts = step.split(':');
            QVERIFY(take(enrolment, parts.at(0), parts.at(1).toInt(), State(enrolment.state() + 1)));
        }
        QCOMPARE(enrolment.state(), state);
        const int firstQuality = enrolment.firstFingerQuality();
        const QUrl firstImage = enrolment.firstTemplateImageUrl();
        const QUrl secondImage = enrolment.secondTemplateImageUrl();
        const QByteArray firstTemplate = enrolment.firstTemplate();
        QVERIFY(enrolment.waitForRequestFinished(10000));

        QSignalSpy states(&enrolment, &TemplateCreatorObject::stateChanged);
        QSignalSpy texts(&enrolment, &TemplateCreatorObject::stateTextChanged);
        QVERIFY(m_fixture.presentVisitorFinger(refused, refusedTake));
        QTRY_VERIFY_WITH_TIMEOUT(texts.count() > 0, 10000);
        const QString prefix = text.left(text.indexOf(QLatin1String("%1")));
        QVERIFY2(enrolment.stateText().startsWith(prefix), qPrintable(enrolment.stateText()));
        // The figure in the text is the plug-in's own value, a number below the threshold where one is named.
        const QString figure = enrolment.stateText().mid(prefix.size()).section(QLatin1Char(','), 0, 0);
        bool isNumber = false;
        const int value = figure.toInt(&isNumber);
        QVERIFY2(isNumber, qPrintable(figure));
        QCOMPARE(enrolment.stateText(), QString(text).arg(value));
        QCOMPARE(enrolment.state(), state);
        QCOMPARE(states.count(), 0);
        // Earlier takes stay as they were; a refused take is not looked up on the server.
        QCOMPARE(enrolment.firstFingerQuality(), firstQuality);
        QCOMPARE(enrolment.firstTemplateImageUrl(), firstImage);
        QCOMPARE(enrolment.secondTemplateImageUrl(), secondImage);
        QCOMPARE(enrolment.firstTemplate(), firstTemplate);
        QVERIFY(!enrolment.isRequestActive());

        // The next image is a new attempt at the same take.
        const QStringList retry = accepted.isEmpty() ? QStringList{"left:0"} : QStringList();
        if (!retry.isEmpty())
            QVERIFY(take(enrolment, "left", 5, TemplateCreatorObject::GetLeftThumbRecheckState));
    }

    void fingerOfAnotherClientResetsWithTheName()
    {
        // Who the server says the enrolled finger belongs to.
        const QByteArray image = SyntheticFinger::bmp("staff1-left-thumb", 0);
        const QJsonObject request{
            {"jsonrpc", "2.0"},
            {"id", "1"},
            {"method", "find_client"},
            {"params",
             QJsonObject{{"identity_type", 2}, {"identity_data", QString::fromLatin1(image.toBase64())}}}};
        const AppServerProcess::HttpReply reply = m_fixture.server().http(
            "POST", "/api/1.0/find_client/", QJsonDocument(request).toJson(QJsonDocument::Compact));
        const QJsonObject owner = ApiReplyReader::fromBody(reply.body).payload().toObject();
        QVERIFY2(owner.value("is_client_finded").toBool(), reply.body.constData());

        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        QVERIFY(m_fixture.presentVisitorFinger("enrolled", 0));
        // The take itself is good: it is accepted, then the server's answer resets everything.
        QTRY_COMPARE_WITH_TIMEOUT(enrolment.state(), TemplateCreatorObject::ClearState, 15000);
        QCOMPARE(enrolment.stateText(),
                 QStringLiteral(
                     "Данный отпечаток пальца зарегистирован у другого клиента:\n%1 %2 %3.\nЗакройте окно "
                     "и попробуйте зарегистрировать в бюро пропусков.")
                     .arg(owner.value("surname").toString(), owner.value("name").toString(),
                          owner.value("patromic").toString()));
        QCOMPARE(enrolment.firstFingerQuality(), 0);
        QVERIFY(enrolment.firstTemplate().isEmpty());
        QCOMPARE(enrolment.firstTemplateImageUrl(), TemplateCreatorObject::placeholderImageUrl());
        // The guard closes the dialog: further images are ignored.
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QVERIFY(roundTrip());
        QCOMPARE(enrolment.state(), TemplateCreatorObject::ClearState);
        QVERIFY(!enrolment.isRequestActive());
    }

    void checkAnsweredAfterTheSaveChangesNothing()
    {
        // The thumbs are saved while the check of the last take is still under way (a guard who clicks at
        // once); the server's answer then finds a client with that finger.
        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        const QMetaObject::Connection saveAtOnce =
            connect(&enrolment, &TemplateCreatorObject::isRequestActiveChanged, &enrolment, [&enrolment] {
                if (enrolment.isRequestActive())
                    enrolment.setState(TemplateCreatorObject::TemplateSavedState);
            });
        QVERIFY(m_fixture.presentVisitorFinger("enrolled", 0));
        QTRY_COMPARE_WITH_TIMEOUT(enrolment.state(), TemplateCreatorObject::TemplateSavedState, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!enrolment.isRequestActive(), 10000);
        disconnect(saveAtOnce);
        QCOMPARE(enrolment.state(), TemplateCreatorObject::TemplateSavedState);
        QCOMPARE(enrolment.stateText(), QStringLiteral("Отпечатки пальцев сохранены"));
    }

    void imagesBeforeStartAreIgnored()
    {
        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        QSignalSpy images(m_app.get(), &VezudedeQmlApp::newTemplateReaded);
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QTRY_VERIFY_WITH_TIMEOUT(images.count() > 0, 10000);
        QCOMPARE(enrolment.state(), TemplateCreatorObject::ClearState);
        QCOMPARE(enrolment.stateText(), QString());
        QCOMPARE(enrolment.firstFingerQuality(), 0);
        QVERIFY(QDir(enrolment.imageDirPath()).isEmpty());
        QVERIFY(!enrolment.isRequestActive());

        // A second start() in the first state clears the takes but keeps the caption.
        enrolment.start();
        QVERIFY(take(enrolment, "left", 0, TemplateCreatorObject::GetLeftThumbRecheckState));
        enrolment.setState(TemplateCreatorObject::GetLeftThumbState);
        enrolment.setStateText(QStringLiteral("caption"));
        enrolment.start();
        QCOMPARE(enrolment.stateText(), QStringLiteral("caption"));
        QCOMPARE(enrolment.firstFingerQuality(), 0);
        QVERIFY(enrolment.firstTemplate().isEmpty());

        // Another application object: images of the old one no longer reach the enrolment.
        VezudedeQmlApp other;
        enrolment.setQmlApp(&other);
        images.clear();
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QTRY_VERIFY_WITH_TIMEOUT(images.count() > 0, 10000);
        QVERIFY(roundTrip());
        QCOMPARE(enrolment.state(), TemplateCreatorObject::GetLeftThumbState);
        QCOMPARE(enrolment.firstFingerQuality(), 0);
    }

    void emptyPluginNameLeavesNoPlugin()
    {
        QVERIFY(setPluginName(QString()));
        TemplateCreatorObject enrolment;
        QVERIFY(!enrolment.hasPlugin());
        QCOMPARE(enrolment.minimumQuality(), 0);
        QCOMPARE(enrolment.templateType(), 0);
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        const QString caption = enrolment.stateText();
        QSignalSpy images(m_app.get(), &VezudedeQmlApp::newTemplateReaded);
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QTRY_VERIFY_WITH_TIMEOUT(images.count() > 0, 10000);
        QCOMPARE(enrolment.state(), TemplateCreatorObject::GetLeftThumbState);
        QCOMPARE(enrolment.stateText(), caption);
        QVERIFY(!enrolment.isRequestActive());

        // Once the setting is back, the next image finds the plug-in and counts.
        QVERIFY(setPluginName(QStringLiteral("sonda")));
        QVERIFY(take(enrolment, "left", 0, TemplateCreatorObject::GetLeftThumbRecheckState));
        QVERIFY(enrolment.hasPlugin());
        QCOMPARE(enrolment.minimumQuality(), 20);
        QCOMPARE(enrolment.templateType(), 1);
    }

    void cleanup()
    {
        if (VaroApiGlobalSettings::globalInstance()
                ->value("finger", "template_plugin_name", QStringLiteral("sonda"))
                .toString() != QLatin1String("sonda"))
            QVERIFY(setPluginName(QStringLiteral("sonda")));
    }

private:
    // Presents one take and waits for the object to move on to `next`.
    bool take(TemplateCreatorObject& enrolment, const QString& preset, int number, State next)
    {
        if (!m_fixture.presentVisitorFinger(preset, number))
            return false;
        if (!QTest::qWaitFor([&] { return enrolment.state() == next; }, 15000)) {
            qWarning().noquote() << preset << number << "left the enrolment in" << enrolment.state()
                                 << enrolment.stateText();
            return false;
        }
        return true;
    }

    // Every image presented so far has reached the application object.
    bool roundTrip()
    {
        QSignalSpy images(m_app.get(), &VezudedeQmlApp::newTemplateReaded);
        return m_fixture.presentVisitorFinger("right", 9) &&
               QTest::qWaitFor([&images] { return images.count() > 0; }, 10000);
    }

    bool setPluginName(const QString& name)
    {
        const QJsonObject result = m_fixture.server().control(
            "/control/global_settings",
            {{"section", "finger"}, {"key", "template_plugin_name"}, {"value", name}});
        if (result.isEmpty())
            return false;
        return QTest::qWaitFor(
            [&] {
                return VaroApiGlobalSettings::globalInstance()
                           ->value("finger", "template_plugin_name", QStringLiteral("sonda"))
                           .toString() == name;
            },
            10000);
    }

    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    WorkstationFixture m_fixture;
    std::unique_ptr<VezudedeQmlApp> m_app;
};

QTEST_MAIN(TestTemplateCreatorObject)
#include "tst_templatecreatorobject.moc"

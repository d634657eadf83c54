// Thumbprint enrolment as the guard does it: visitor fingers from the device simulator reach the object
// through the signed-in application object, the real "sonda" plug-in makes and compares the templates, and
// every take is looked up on the stand-in server.

#include "apihttpclient.h"
#include "apireplyreader.h"
#include "checkedcall.h"
#include "ivarofingertemplateplugin.h"
#include "pluginscollection.h"
#include "securityqmlapp.h"
#include "syntheticfinger.h"
#include "templatecreatorobject.h"
#include "testtimeout.h"
#include "varoapiglobalsettings.h"
#include "visitordatafolder.h"
#include "workstationfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
        // The figure in the text is the plug-in's own value for these images, asked of the plug-in here.
        int figure = -1;
        VARO_CHECKED(figure = expectedFigure(accepted, refused, refusedTake, state));
        QCOMPARE(enrolment.stateText(), QString(text).arg(figure));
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
        const QJsonObject owner = ownerOf(SyntheticFinger::bmp("staff1-left-thumb", 0));
        QVERIFY2(owner.value("is_client_finded").toBool(), QJsonDocument(owner).toJson().constData());
        // A name as the server may hold it: the caption is rich text and must show it as it is.
        const QJsonObject names{{"surname", "<b>Сергеев</b>"},
                                {"name", "<img src=\"x.png\">Олег"},
                                {"patromic", "Ильич & сыновья"}};
        QJsonObject rename = names;
        rename.insert("client_id", owner.value("client_id").toString());
        QCOMPARE(m_fixture.server().control("/control/client", rename).value("surname"),
                 names.value("surname"));

        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        QVERIFY(m_fixture.presentVisitorFinger("enrolled", 0));
        // The take itself is good, but the server's answer names its owner and resets everything.
        QTRY_COMPARE_WITH_TIMEOUT(enrolment.state(), TemplateCreatorObject::ClearState, 15000);
        QCOMPARE(enrolment.stateText(),
                 QStringLiteral(
                     "Данный отпечаток пальца зарегистирован у другого клиента:\n%1 %2 %3.\nЗакройте окно "
                     "и попробуйте зарегистрировать в бюро пропусков.")
                     .arg(names.value("surname").toString().toHtmlEscaped(),
                          names.value("name").toString().toHtmlEscaped(),
                          names.value("patromic").toString().toHtmlEscaped()));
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

    // A slow server: the take waits for its check, and a finger of another client is still refused.
    void slowCheckStillRefusesAnotherClientsFinger()
    {
        const QJsonObject owner = ownerOf(SyntheticFinger::bmp("staff1-left-thumb", 0));
        QVERIFY(owner.value("is_client_finded").toBool());
        ApiHttpClient::setReadTimeout(testTimeout(6000));
        QVERIFY(m_fixture.server().setFault(AppServerProcess::Fault::Slow, 0, AppServerProcess::Channel::Http,
                                            1500));
        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        QVERIFY(m_fixture.presentVisitorFinger("enrolled", 0));
        QTRY_VERIFY_WITH_TIMEOUT(enrolment.isChecking(), testTimeout(10000));
        QCOMPARE(enrolment.stateText(), QStringLiteral("Проверка отпечатка на сервере…"));
        QCOMPARE(enrolment.state(), TemplateCreatorObject::GetLeftThumbState);
        QVERIFY(enrolment.firstTemplate().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(enrolment.state(), TemplateCreatorObject::ClearState, testTimeout(15000));
        // The caption is styled text: the owner's name as the server holds it, escaped (an earlier case may
        // have given it markup).
        QVERIFY2(enrolment.stateText().contains(owner.value("surname").toString().toHtmlEscaped()),
                 qPrintable(enrolment.stateText()));
        QVERIFY(!enrolment.isChecking());
    }

    // A check that never answers refuses the take; the finger presented again is checked and taken.
    void unansweredCheckRefusesTheTake()
    {
        ApiHttpClient::setReadTimeout(testTimeout(1500));
        QVERIFY(
            m_fixture.server().setFault(AppServerProcess::Fault::Silent, 1, AppServerProcess::Channel::Http));
        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QTRY_VERIFY_WITH_TIMEOUT(enrolment.isChecking(), testTimeout(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!enrolment.isChecking(), testTimeout(10000));
        QCOMPARE(enrolment.state(), TemplateCreatorObject::GetLeftThumbState);
        QCOMPARE(enrolment.stateText(),
                 QStringLiteral("Сервер приложений не проверил отпечаток (Сервер приложений не ответил "
                                "вовремя).\nПриложите палец еще раз"));
        QVERIFY(enrolment.firstTemplate().isEmpty());
        QCOMPARE(enrolment.firstTemplateImageUrl(), TemplateCreatorObject::placeholderImageUrl());
        QVERIFY(m_fixture.server().resume());
        QVERIFY(take(enrolment, "left", 0, TemplateCreatorObject::GetLeftThumbRecheckState));
        QVERIFY(!enrolment.firstTemplate().isEmpty());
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
        QCOMPARE(enrolment.imageDirPath(), QString());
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

    // The thumb images are on disk only while the dialog shows them: gone once the thumbs are saved, once the
    // dialog is closed midway or after all takes, once a finger of another client resets the enrolment.
    void imagesLeaveTheDiskWithTheEnrolment_data()
    {
        QTest::addColumn<QStringList>("takes");
        QTest::addColumn<QString>("end");
        QTest::addColumn<State>("state");

        const QStringList all{"left:0", "left:1", "right:0", "right:1"};
        QTest::newRow("saved") << all << "save" << TemplateCreatorObject::TemplateSavedState;
        QTest::newRow("closed after all takes")
            << all << "close" << TemplateCreatorObject::TemplateCreatedState;
        QTest::newRow("closed midway")
            << QStringList{"left:0", "left:1"} << "close" << TemplateCreatorObject::ClearState;
        QTest::newRow("another client's finger")
            << QStringList{"enrolled:0"} << "none" << TemplateCreatorObject::ClearState;
    }

    void imagesLeaveTheDiskWithTheEnrolment()
    {
        QFETCH(QStringList, takes);
        QFETCH(QString, end);
        QFETCH(State, state);

        TemplateCreatorObject enrolment;
        enrolment.setQmlApp(m_app.get());
        enrolment.start();
        // Where the take on its way to the server check was written.
        QString folder;
        connect(&enrolment, &TemplateCreatorObject::isCheckingChanged, &enrolment, [&folder, &enrolment] {
            if (enrolment.isChecking())
                folder = enrolment.imageDirPath();
        });
        for (const QString& step : std::as_const(takes)) {
            const QStringList parts = step.split(':');
            if (parts.at(0) == QLatin1String("enrolled")) {
                // Taken and written, then refused by the server's answer.
                QVERIFY(m_fixture.presentVisitorFinger(parts.at(0), parts.at(1).toInt()));
                QTRY_COMPARE_WITH_TIMEOUT(enrolment.state(), TemplateCreatorObject::ClearState,
                                          testTimeout(15000));
                QVERIFY(!folder.isEmpty());
                continue;
            }
            QVERIFY(take(enrolment, parts.at(0), parts.at(1).toInt(), State(enrolment.state() + 1)));
            folder = enrolment.imageDirPath();
        }
        if (end != QLatin1String("none")) {
            // The images are there, in this run's private folder, while the dialog shows them.
            QVERIFY(QFileInfo(enrolment.firstTemplateImageUrl().toLocalFile()).isFile());
            QVERIFY2(folder.startsWith(VisitorDataFolder::runPath() + QLatin1Char('/')), qPrintable(folder));
            QCOMPARE(QFileInfo(folder).permissions() & othersMayEnter, QFile::Permissions());
        }
        QVERIFY(enrolment.waitForRequestFinished(testTimeout(10000)));

        if (end == QLatin1String("save"))
            enrolment.setState(TemplateCreatorObject::TemplateSavedState);
        else if (end == QLatin1String("close"))
            enrolment.finish();
        QCOMPARE(enrolment.state(), state);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(enrolment.imageDirPath(), QString());
        QCOMPARE(enrolment.firstTemplateImageUrl(), TemplateCreatorObject::placeholderImageUrl());
        QCOMPARE(enrolment.secondTemplateImageUrl(), TemplateCreatorObject::placeholderImageUrl());
        QCOMPARE(imagesOnDisk(), QStringList());
        // Thumbs taken whole stay for the memo's save when the dialog is closed.
        QCOMPARE(!enrolment.secondTemplateRecheck().isEmpty(),
                 state == TemplateCreatorObject::TemplateCreatedState ||
                     state == TemplateCreatorObject::TemplateSavedState);

        // The reader goes on delivering (a guard signing in): nothing is written, nothing is asked.
        QVERIFY(m_fixture.presentVisitorFinger("left", 0));
        QVERIFY(roundTrip());
        QCOMPARE(enrolment.state(), state);
        QCOMPARE(enrolment.imageDirPath(), QString());
        QVERIFY(!enrolment.isRequestActive());
        QCOMPARE(imagesOnDisk(), QStringList());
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
        ApiHttpClient::setReadTimeout(0);
        QVERIFY(m_fixture.server().resume());
        if (VaroApiGlobalSettings::globalInstance()
                ->value("finger", "template_plugin_name", QStringLiteral("sonda"))
                .toString() != QLatin1String("sonda"))
            QVERIFY(setPluginName(QStringLiteral("sonda")));
    }

private:
    // Who the server says the image's finger belongs to.
    QJsonObject ownerOf(const QByteArray& image)
    {
        const QJsonObject request{
            {"jsonrpc", "2.0"},
            {"id", "1"},
            {"method", "find_client"},
            {"params",
             QJsonObject{{"identity_type", 2}, {"identity_data", QString::fromLatin1(image.toBase64())}}}};
        const AppServerProcess::HttpReply reply = m_fixture.server().http(
            "POST", "/api/1.0/find_client/", QJsonDocument(request).toJson(QJsonDocument::Compact));
        return ApiReplyReader::fromBody(reply.body).payload().toObject();
    }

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

    // The template and quality the plug-in makes of a preset's take, as the simulator presents it.
    static QByteArray templateOf(const QString& preset, int take, int finger, int* quality = nullptr)
    {
        SyntheticFinger::Options options;
        // The simulator smears the "smudged" left thumb by 3 px.
        if (preset == QLatin1String("smudged"))
            options.blurRadius = 3.0;
        const QString name = preset == QLatin1String("right") ? QStringLiteral("visitor-right-thumb")
                                                              : QStringLiteral("visitor-left-thumb");
        int ignored = 0;
        return sonda()->createTemplate(QStringLiteral("sonda"), SyntheticFinger::bmp(name, take, options),
                                       finger, quality ? quality : &ignored);
    }

    static IVaroFingerTemplatePlugin* sonda()
    {
        for (QObject* object : ks::PluginsCollection::instance()->plugins()) {
            auto* plugin = qobject_cast<IVaroFingerTemplatePlugin*>(object);
            if (plugin && plugin->pluginNames().contains(QStringLiteral("sonda")))
                return plugin;
        }
        return nullptr;
    }

    // The figure a refused take is told with: its quality where that is too low, else its similarity with
    // the take it must match (or must not match: the left thumbs, for the right one).
    int expectedFigure(const QStringList& accepted, const QString& refused, int refusedTake, State state)
    {
        const int left = int(Varo::LeftThumb);
        const int right = int(Varo::RightThumb);
        [&] {
            QVERIFY(sonda());
        }();
        if (!sonda())
            return -1;
        if (state == TemplateCreatorObject::GetLeftThumbState) {
            int quality = -1;
            templateOf(refused, refusedTake, left, &quality);
            return quality;
        }
        QList<QByteArray> takes;
        for (int i = 0; i < accepted.size(); ++i) {
            const QStringList parts = accepted.at(i).split(QLatin1Char(':'));
            takes.append(templateOf(parts.at(0), parts.at(1).toInt(), i < 2 ? left : right));
        }
        const bool isRight = state == TemplateCreatorObject::GetRightThumbState ||
                             state == TemplateCreatorObject::GetRightThumbRecheckState;
        const QByteArray take = templateOf(refused, refusedTake, isRight ? right : left);
        const auto similarity = [&](int index) {
            return sonda()->compareTemplates(QStringLiteral("sonda"), take, takes.at(index));
        };
        if (state == TemplateCreatorObject::GetLeftThumbRecheckState)
            return similarity(0);
        if (state == TemplateCreatorObject::GetRightThumbRecheckState)
            return similarity(2);
        const int first = similarity(0);
        return first >= TemplateCreatorObject::similarityThreshold ? first : similarity(1);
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

    // Files of this run's visitor folder (thumb images, passport photos), relative to it.
    static QStringList imagesOnDisk()
    {
        QStringList files;
        const QString run = VisitorDataFolder::runPath();
        QDirIterator it(run, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(run).relativeFilePath(it.next()));
        return files;
    }

    static constexpr QFile::Permissions othersMayEnter = QFile::ReadGroup | QFile::WriteGroup |
                                                         QFile::ExeGroup | QFile::ReadOther |
                                                         QFile::WriteOther | QFile::ExeOther;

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

// The plug-in collection and the "sonda" fingerprint-template plug-in, loaded from files as the program loads
// it: found by its exact name, deterministic, two takes of one finger at 50 or more and two fingers below 50
// on synthetic fingers, smeared and faint takes rated lower, bad input answered with empty results.

#include "fingertemplatematcher.h"
#include "info.h"
#include "ivarofingertemplateplugin.h"
#include "pluginscollection.h"
#include "settingshandler.h"
#include "syntheticfinger.h"
#include "varo.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Another object in the collection: not a template plug-in.
class PlainObject : public QObject
{
};

// A template plug-in whose name differs from "sonda" only in case.
class CapitalisedPlugin : public QObject, public IVaroFingerTemplatePlugin
{
public:
    // The lookup compares names exactly, so this plug-in must never be returned for "sonda".
    QStringList pluginNames() const override { return {QStringLiteral("Sonda")}; }
    // The answers are fixed, whatever the input: the collection test only needs an object that can
    // be found by type and by name.
    QByteArray createTemplate(const QString&, const QByteArray&, int, int* quality) override
    {
        *quality = 100;
        return QByteArrayLiteral("capitalised");
    }
    int compareTemplates(const QString&, const QByteArray&, const QByteArray&) override { return 100; }
};

// The order matters: genuineAndImpostorSeparate enrols one template per finger in this order and
// expects the lookup to return the index 3.
const QStringList fingers = {"guard1-right-thumb",   "guard1-left-thumb",    "guard2-right-thumb",
                             "guard2-left-thumb",    "visitor-1-left-thumb", "visitor-1-right-thumb",
                             "visitor-2-left-thumb", "visitor-2-right-thumb"};
// Three takes give three pairs per finger: 0 with 1, 0 with 2 and 1 with 2.
constexpr int takes = 3;
} // namespace

// The test functions run in the order of their declaration and depend on it: initTestCase writes
// the folder and settings, collectionLoadsPluginsAndSkipsTheRest loads the plug-in and sets
// sonda_, and the later ones use that pointer. Those begin by checking it, so that a failed load
// gives a plain failure and not a null call.
class TestSonda : public QObject
{
    Q_OBJECT

private:
    // Holds the plug-in and config folders and is removed together with the test object.
    QTemporaryDir dir_;
    // Null until the collection test has found the plug-in; this class does not delete it.
    IVaroFingerTemplatePlugin* sonda_ = nullptr;
    // Indexed by finger, then by take, in the order of the fingers list.
    QList<QList<QByteArray>> templates_;

    // Builds a template through the plug-in under its own name. The quality starts at -1, so a
    // plug-in that never writes it shows up as -1 in the caller's variable.
    QByteArray make(const QByteArray& image, int* quality = nullptr)
    {
        int q = -1;
        const QByteArray result = sonda_->createTemplate(QStringLiteral("sonda"), image, Varo::LeftThumb, &q);
        if (quality)
            *quality = q;
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("plugins")));
        // The plug-in folder as an installation has it: the plug-in, and files that are not plug-ins.
        const QString built = QStringLiteral(VARO_BIN_DIR "/plugins/libsonda.so");
        // The test works on a copy of the built library, so the folder holds exactly one usable
        // plug-in next to the two files that must be refused.
        QVERIFY2(QFile::exists(built), "the sonda plug-in was not built");
        QVERIFY(QFile::copy(built, dir_.filePath(QStringLiteral("plugins/libsonda.so"))));
        QFile text(dir_.filePath(QStringLiteral("plugins/README.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a plug-in\n");
        text.close();
        QFile broken(dir_.filePath(QStringLiteral("plugins/libbroken.so")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes every hex digit that follows, and the
        // "E" of "ELF" is one. The length is 12: one byte for the escape and eleven for "ELF
        // garbage". The file starts like a real library, so its name and first bytes alone do not
        // give it away.
        broken.write(QByteArray("\x7f"
                                "ELF garbage",
                                12));
        broken.close();
        QFile settings(dir_.filePath(QStringLiteral("config/settings.ini")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The settings must be on disk before the two initialize calls below and before the
        // collection is first used, because the collection takes its folder from them.
        settings.write("[plugins]\npath=" + dir_.filePath(QStringLiteral("plugins")).toUtf8() + "\n");
        settings.close();
        ks::config::Info::pathInitialize(dir_.filePath(QStringLiteral("config")));
        SettingsHandler::initialize(dir_.path());
    }

    void collectionLoadsPluginsAndSkipsTheRest()
    {
        // An expected message that does not appear fails the test, so these lines check the log as
        // well as keep it quiet. They have to be set up before the call that logs.
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("plugins: README.txt is not a usable plug-in")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "plugins: libbroken.so is not a usable plug-in")));
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("plugins: loaded libsonda.so \\( SondaPlugin \\)")));
        // The first call creates the collection and loads the folder from the settings; no
        // separate load call is needed for the checks below.
        ks::PluginsCollection* collection = ks::PluginsCollection::instance();
        QCOMPARE(collection->plugins().size(), 1);
        QCOMPARE(collection->loadedFiles().size(), 1);
        // Loading the folder again adds nothing.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("README.txt is not a usable plug-in")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("libbroken.so is not a usable plug-in")));
        // The result counts newly loaded plug-ins only. The library is already loaded and gives 0,
        // while the two refused files are tried again and warn again.
        QCOMPARE(collection->loadPlugins(dir_.filePath(QStringLiteral("plugins"))), 0);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("plugins: folder .* does not exist")));
        QCOMPARE(collection->loadPlugins(dir_.filePath(QStringLiteral("nowhere"))), 0);

        // Registration order is kept; getPluginList picks by type.
        static PlainObject plain;
        // Both objects are static because the collection keeps their addresses and is used by
        // later tests; locals would leave it with dangling pointers.
        static CapitalisedPlugin capitalised;
        collection->registerPlugin(&plain);
        collection->registerPlugin(&capitalised);
        // Registering the same object twice must not add it again: the size stays 3, for the
        // loaded plug-in, plain and capitalised.
        collection->registerPlugin(&plain);
        QCOMPARE(collection->plugins().size(), 3);
        QCOMPARE(collection->plugins().at(1), &plain);
        const QList<IVaroFingerTemplatePlugin*> templatePlugins =
            collection->getPluginList<IVaroFingerTemplatePlugin>();
        // PlainObject does not implement the interface and is left out, while a request for
        // QObject below gives all three.
        QCOMPARE(templatePlugins.size(), 2);
        // The class has two bases, so its interface part may have another address than the object;
        // the cast makes both sides pointers to the same base.
        QCOMPARE(templatePlugins.at(1), static_cast<IVaroFingerTemplatePlugin*>(&capitalised));
        QCOMPARE(collection->getPluginList<QObject>().size(), 3);
        QVERIFY(collection->getPluginList<CapitalisedPlugin>().size() == 1);

        // The name is matched exactly: "sonda" is the loaded plug-in, "Sonda" the other one, "SONDA" none.
        sonda_ = FingerTemplateMatcher::findPlugin(QStringLiteral("sonda"));
        QVERIFY(sonda_);
        QCOMPARE(sonda_, templatePlugins.at(0));
        QCOMPARE(sonda_->pluginNames(), QStringList{QStringLiteral("sonda")});
        QCOMPARE(FingerTemplateMatcher::findPlugin(QStringLiteral("Sonda")),
                 static_cast<IVaroFingerTemplatePlugin*>(&capitalised));
        QCOMPARE(FingerTemplateMatcher::findPlugin(QStringLiteral("SONDA")), nullptr);
    }

    void templatesAreDeterministic()
    {
        QVERIFY(sonda_);
        const QByteArray image = SyntheticFinger::bmp(QStringLiteral("guard1-right-thumb"), 0);
        int q1 = 0;
        int q2 = 0;
        const QByteArray first = make(image, &q1);
        const QByteArray second = make(image, &q2);
        QVERIFY(!first.isEmpty());
        QCOMPARE(first, second);
        QCOMPARE(q1, q2);
        // A second take gives a different picture, so that repeating the comparison checks the
        // score of two unlike templates and not just of identical ones.
        const QByteArray other = make(SyntheticFinger::bmp(QStringLiteral("guard1-right-thumb"), 1));
        QCOMPARE(sonda_->compareTemplates("sonda", first, other),
                 sonda_->compareTemplates("sonda", first, other));
        QCOMPARE(sonda_->compareTemplates("sonda", first, first), 100);
        // The image format does not matter, only the picture.
        QImage picture = QImage::fromData(image);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // PNG keeps every pixel, so the template must be equal byte for byte, not merely similar.
        QCOMPARE(make(png), first);
    }

    void genuineAndImpostorSeparate()
    {
        QVERIFY(sonda_);
        // The list is filled again from the start, so leftover rows cannot shift the finger
        // indexes.
        templates_.clear();
        for (const QString& finger : fingers) {
            QList<QByteArray> row;
            for (int take = 0; take < takes; ++take) {
                int quality = 0;
                row.append(make(SyntheticFinger::bmp(finger, take), &quality));
                QVERIFY2(!row.last().isEmpty(), qPrintable(finger));
                // A clear take passes the installation's default minimum by far.
                QVERIFY2(
                    quality >= 50,
                    qPrintable(QStringLiteral("%1 take %2: quality %3").arg(finger).arg(take).arg(quality)));
            }
            templates_.append(row);
        }
        // The two values start at the opposite ends of the scale, so the first comparison can
        // already move them.
        int lowestGenuine = 100;
        int highestImpostor = 0;
        for (int f = 0; f < fingers.size(); ++f) {
            for (int a = 0; a < takes; ++a) {
                // Starting at a + 1 skips a take against itself, which would score 100 and say
                // nothing, and counts each pair once: 8 fingers with 3 pairs give 24 comparisons.
                for (int b = a + 1; b < takes; ++b)
                    lowestGenuine = qMin(
                        lowestGenuine, sonda_->compareTemplates("sonda", templates_[f][a], templates_[f][b]));
            }
            // Each pair of different fingers is compared once per take number: 28 pairs with 3
            // takes give 84 comparisons. The two thumbs of one person count as different fingers.
            for (int g = f + 1; g < fingers.size(); ++g) {
                for (int a = 0; a < takes; ++a)
                    highestImpostor =
                        qMax(highestImpostor,
                             sonda_->compareTemplates("sonda", templates_[f][a], templates_[g][a]));
            }
        }
        qInfo() << "lowest genuine similarity" << lowestGenuine << "highest impostor similarity"
                << highestImpostor;
        QVERIFY2(lowestGenuine >= 50, qPrintable(QString::number(lowestGenuine)));
        QVERIFY2(highestImpostor < 50, qPrintable(QString::number(highestImpostor)));

        // The server's lookup: a new take finds its finger among all enrolled first takes, a stranger none.
        FingerTemplateMatcher matcher;
        QVERIFY(matcher.isReady());
        QList<QByteArray> enrolled;
        // One template per finger, in the order of the fingers list, so the index that bestMatch
        // returns is the index of the finger.
        for (const QList<QByteArray>& row : templates_)
            enrolled.append(row.first());
        int similarity = 0;
        // Take 7 is not among the enrolled takes 0 to 2, so only similarity can find it. The
        // expected 3 is the place of "guard2-left-thumb".
        QCOMPARE(
            matcher.bestMatch(matcher.createTemplate(SyntheticFinger::bmp(fingers.at(3), 7), Varo::LeftThumb),
                              enrolled, 50, &similarity),
            3);
        QVERIFY(similarity >= 50);
        // No minimum is passed here, so the default applies; -1 means that no enrolled template
        // reached it.
        QCOMPARE(matcher.bestMatch(matcher.createTemplate(SyntheticFinger::bmp("stranger-left-thumb", 0), 5),
                                   enrolled),
                 -1);
    }

    void readersOfOtherResolutionsMatch_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<bool>("stated");
        QTest::addColumn<bool>("matches");

        QTest::newRow("1000 dpi") << 1000.0 << true << true;
        QTest::newRow("700 dpi") << 700.0 << true << true;
        QTest::newRow("400 dpi") << 400.0 << true << true;
        // Without a stated resolution the picture is taken as 500 dpi: a 1000 dpi finger looks twice as big.
        QTest::newRow("1000 dpi, not stated") << 1000.0 << false << false;
    }

    void readersOfOtherResolutionsMatch()
    {
        QFETCH(double, dpi);
        QFETCH(bool, stated);
        QFETCH(bool, matches);
        QVERIFY(sonda_);
        const QByteArray reference = make(SyntheticFinger::bmp(QStringLiteral("guard2-right-thumb"), 0));
        const QImage take = SyntheticFinger::image(QStringLiteral("guard2-right-thumb"), 1);
        // The picture is resized as if another reader had scanned the same finger: 1000 dpi
        // doubles both sides and 400 dpi shrinks them to 0.8.
        const double factor = dpi / 500.0;
        QImage other = take.scaled(qRound(take.width() * factor), qRound(take.height() * factor),
                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (stated) {
            // Image files state dots per metre, and an inch is 0.0254 m: 1000 dpi becomes 39370.
            other.setDotsPerMeterX(qRound(dpi / 0.0254));
            other.setDotsPerMeterY(qRound(dpi / 0.0254));
        }
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        // BMP keeps the dots per metre in its header, so the stated resolution reaches the plug-in
        // together with the picture.
        QVERIFY(other.save(&buffer, "BMP"));
        const QByteArray scanned = make(bmp);
        QVERIFY(!scanned.isEmpty());
        const int similarity = sonda_->compareTemplates(QStringLiteral("sonda"), reference, scanned);
        // The comparison works both ways: a row that must not match fails if the score reaches 50.
        QVERIFY2((similarity >= 50) == matches, qPrintable(QStringLiteral("similarity %1").arg(similarity)));
    }

    void poorTakesRateLower_data()
    {
        QTest::addColumn<double>("blur");
        QTest::addColumn<double>("contrast");
        // The upper bound for the quality. With 20 the take must rate really low; 100 is loose and
        // leaves the comparison with the clear take as the real check.
        QTest::addColumn<int>("below");
        QTest::newRow("smeared") << 3.0 << 1.0 << 20;
        QTest::newRow("faint") << 0.0 << 0.15 << 20;
        QTest::newRow("slightly smeared") << 1.5 << 1.0 << 100;
        QTest::newRow("somewhat faint") << 0.0 << 0.4 << 100;
    }

    void poorTakesRateLower()
    {
        QFETCH(double, blur);
        QFETCH(double, contrast);
        QFETCH(int, below);
        QVERIFY(sonda_);
        SyntheticFinger::Options options;
        options.blurRadius = blur;
        options.contrast = contrast;
        for (const QString& finger : fingers.mid(0, 3)) {
            int clear = 0;
            int poor = 0;
            // Both pictures are take 0 of the same finger, so only the blur or the contrast can
            // explain the difference in quality.
            make(SyntheticFinger::bmp(finger, 0), &clear);
            make(SyntheticFinger::bmp(finger, 0, options), &poor);
            QVERIFY2(poor < clear,
                     qPrintable(QStringLiteral("%1: %2 vs %3").arg(finger).arg(poor).arg(clear)));
            QVERIFY2(poor < below, qPrintable(QStringLiteral("%1: %2").arg(finger).arg(poor)));
        }
    }

    void badInputGivesEmptyResults()
    {
        QVERIFY(sonda_);
        // Neither this 77 nor the -1 inside make is 0, so reading 0 afterwards proves that the
        // plug-in itself wrote the quality.
        int quality = 77;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("sonda: no template .*not a readable image")));
        QVERIFY(make(QByteArrayLiteral("definitely not an image"), &quality).isEmpty());
        QCOMPARE(quality, 0);
        // An empty picture has no finger on it.
        QImage blank(256, 320, QImage::Format_Grayscale8);
        // An even light grey is a readable image, so the refusal has to come from the search for a
        // finger and not from decoding.
        blank.fill(240);
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        blank.save(&buffer, "BMP");
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("sonda: no template .*no finger area")));
        QVERIFY(make(bmp, &quality).isEmpty());
        QCOMPARE(quality, 0);
        // Another kind's name is refused, whatever its case.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("kind \"Sonda\", which it does not serve")));
        // The plug-in is called directly, because make always passes "sonda" as the kind.
        QVERIFY(sonda_->createTemplate("Sonda", SyntheticFinger::bmp("guard1-right-thumb", 0), 0, &quality)
                    .isEmpty());
        const QByteArray good = make(SyntheticFinger::bmp(QStringLiteral("guard1-right-thumb"), 0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a sonda template")));
        QCOMPARE(sonda_->compareTemplates("sonda", good, QByteArrayLiteral("SND1 but broken")), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a sonda template")));
        // A good template cut by its last byte must be refused as a whole, not compared by what is
        // left of it.
        QCOMPARE(sonda_->compareTemplates("sonda", good, good.left(good.size() - 1)), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not a sonda template")));
        // Here the bad template is the first argument, while the two checks above pass it second,
        // so both places are covered.
        QCOMPARE(sonda_->compareTemplates("sonda", QByteArray(), good), 0);
    }
};

// The images are made and read in memory, so a core application without a window system is enough.
QTEST_GUILESS_MAIN(TestSonda)
#include "tst_sonda.moc"

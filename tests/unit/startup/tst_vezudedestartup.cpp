// Start-up decisions that depend on the machine: whether it has a graphics card (else the scene is drawn by
// Qt Quick's software renderer).
#include "vezudedestartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each row builds its own folder in place of /dev, so the result does not depend on the machine
// that runs the test.
class TestVezudedeStartup : public QObject
{
    Q_OBJECT

private slots:
    void hasGraphicsCard_data();
    void hasGraphicsCard();
};

void TestVezudedeStartup::hasGraphicsCard_data()
{
    // Names are relative to that folder; a trailing slash asks for an empty folder, anything else
    // for a file.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("expected");

    QTest::newRow("no dri folder") << QStringList{QStringLiteral("null"), QStringLiteral("tty0")} << false;
    QTest::newRow("empty dri folder") << QStringList{QStringLiteral("dri/")} << false;
    QTest::newRow("only the folder's links") << QStringList{QStringLiteral("dri/by-path/")} << false;
    QTest::newRow("card") << QStringList{QStringLiteral("dri/card0")} << true;
    QTest::newRow("render node") << QStringList{QStringLiteral("dri/renderD128")} << true;
    QTest::newRow("nvidia's own driver") << QStringList{QStringLiteral("nvidia0")} << true;
}

void TestVezudedeStartup::hasGraphicsCard()
{
    QFETCH(QStringList, devices);
    QFETCH(bool, expected);

    QTemporaryDir dev;
    QVERIFY(dev.isValid());
    for (const QString& device : std::as_const(devices)) {
        const QString path = dev.filePath(device);
        if (device.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // dri/card0 needs its parent folder first; for nvidia0 the parent is the temporary folder
        // itself, and mkpath() succeeds on a folder that exists.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // An empty plain file takes the place of the device node, so the expected answer has to
        // follow from names alone.
        QFile node(path);
        QVERIFY(node.open(QIODevice::WriteOnly));
    }
    QCOMPARE(VezudedeStartup::hasGraphicsCard(dev.path()), expected);
}

QTEST_GUILESS_MAIN(TestVezudedeStartup)

#include "tst_vezudedestartup.moc"

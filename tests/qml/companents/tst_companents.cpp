// Qt Quick Test of the shared scene components, loaded from the compiled-in scene resources as the program
// loads them: style singleton from "qrc:/qml/Style/", Material controls, fonts from ":/fonts".
#include "wallclocktimer.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        const QDir fonts(QStringLiteral(":/fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
            QFontDatabase::addApplicationFont(fonts.absoluteFilePath(file));
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/Style/Style.qml")), "VaroStyle", 1, 0,
                                 "Style");
        qmlRegisterType<WallClockTimer>("Backend", 1, 0, "WallClockTimer");
    }
};

QUICK_TEST_MAIN_WITH_SETUP(companents, Setup)

#include "tst_companents.moc"

// The baselines of the start-up benchmark, saying on standard output when their first frame was drawn:
//  - without arguments the smallest Qt Quick program that shows a window;
//  - with "controls" the smallest window made of what the workstation's scene is made of: an application
//    window in the Material style, with a header, a footer and a few of the controls the pages use.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    const bool isControls = argc > 1 && std::strcmp(argv[1], "controls") == 0;
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    if (isControls) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine.loadData(
            "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\n"
            "ApplicationWindow { width: 1024; height: 768; visible: true\n"
            "  header: ToolBar { RowLayout { RoundButton { text: \"1\" } Label { text: \"bare\" } } }\n"
            "  footer: ToolBar { RowLayout { Button { text: \"2\" } } }\n"
            "  ColumnLayout { ComboBox { model: [\"a\", \"b\"] } TextField { text: \"c\" }\n"
            "    RadioButton { text: \"d\" } CheckBox { text: \"e\" } }\n"
            "  Dialog { title: \"f\" } }\n");
    } else {
        engine.loadData("import QtQuick\nimport QtQuick.Window\n"
                        "Window { width: 1024; height: 768; visible: true; Text { text: \"bare\" } }\n");
    }
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [&] {
            std::printf("first frame shown %lld ms after start\n", sinceStart.elapsed());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    return application.exec();
}

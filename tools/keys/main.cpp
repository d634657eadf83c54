// keys: the key-management code from the command line, on the databases named by the local settings
// ([database], [legacy_database]; config/ beside the program unless --config names another folder).
//
//   keys monitor <building-id> [--limit SECONDS]   one exit monitor pass; prints the announcement
//   keys journal <building-id> [--in-hand] [--outdoor]
//   keys claim <journal-id> <key-id> --guard <id> (--grant | --cancel)
//
// Exit code 0 when it worked, 1 when something failed (the reason is logged on stderr), 2 for a wrong call.

#include "info.h"
#include "keyclaimobject.h"
#include "keyjournalmodel.h"
#include "outputmonitoringthread.h"
#include "settingshandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <atomic>
#include <cstdio>

namespace {
std::atomic_int failures{0};
QtMessageHandler defaultHandler = nullptr;

// Informational lines stay out of the tool's output; failures are counted for the exit code.
void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ++failures;
    if (type != QtInfoMsg && type != QtDebugMsg)
        defaultHandler(type, context, message);
}

void out(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
}

int usage(const QCommandLineParser& parser, const QString& error)
{
    std::fprintf(stderr, "keys: %s\n\n%s", qPrintable(error), qPrintable(parser.helpText()));
    return 2;
}

bool readId(const QString& text, QUuid* id)
{
    *id = QUuid::fromString(text);
    return !id->isNull();
}

int monitor(const QUuid& building, int limit)
{
    OutputMonitoringThread thread;
    thread.setCurrentZoneId(building);
    if (limit > 0)
        thread.setMaximumOuputTime(limit);
    QString text;
    QObject::connect(
        &thread, &OutputMonitoringThread::newOtputPeople, &thread,
        [&text](const QString& announced) { text = announced; }, Qt::DirectConnection);
    thread.start();
    thread.wait();
    out(text.isEmpty() ? QStringLiteral("Nothing to announce.") : text);
    return failures ? 1 : 0;
}

int journal(const QUuid& building, bool inHand, bool outdoor)
{
    KeyJournalModel model;
    model.setCurrentZoneId(building);
    model.setIsOnlyInHand(inHand);
    model.setIsOnlyOutdoor(outdoor);
    model.refreshData();
    out(QStringLiteral("keys %1, in hand %2, moved %3, claims %4")
            .arg(model.cntAll())
            .arg(model.cntHand())
            .arg(model.cntMoved())
            .arg(model.cntZayav()));
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.data(model.index(row, column)).toString());
        out(cells.join(QStringLiteral(" | ")));
    }
    return failures ? 1 : 0;
}

int claim(const QUuid& journalId, const QUuid& keyId, const QUuid& guard, bool grant)
{
    KeyClaimObject object;
    object.setVezudedeId(guard.toString(QUuid::WithoutBraces));
    object.setJournalId(journalId.toString(QUuid::WithoutBraces));
    object.setKeyId(keyId.toString(QUuid::WithoutBraces));
    if (!object.roomId().isValid()) {
        std::fprintf(stderr, "keys: no pending claim %s for key %s\n",
                     qPrintable(journalId.toString(QUuid::WithoutBraces)),
                     qPrintable(keyId.toString(QUuid::WithoutBraces)));
        return 1;
    }
    grant ? object.saveClaim() : object.cancelClaim();
    if (failures)
        return 1;
    out(QStringLiteral("%1: %2, %3")
            .arg(grant ? QStringLiteral("granted") : QStringLiteral("cancelled"), object.fullFio(),
                 object.keyName()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("keys"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Key management on the databases of the local settings.\n"
        "  monitor <building-id>              one exit monitor pass; prints the announcement\n"
        "  journal <building-id>              the key journal of the building and its counters\n"
        "  claim <journal-id> <key-id>        records the guard's decision on a key claim"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("monitor, journal or claim"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Folder of the local settings (default: config beside the program)."),
        QStringLiteral("folder"));
    const QCommandLineOption limit(
        QStringLiteral("limit"),
        QStringLiteral("monitor: seconds after an exit before a holder counts as gone (900)."),
        QStringLiteral("seconds"));
    const QCommandLineOption inHand(QStringLiteral("in-hand"),
                                    QStringLiteral("journal: only keys in someone's hand."));
    const QCommandLineOption outdoor(QStringLiteral("outdoor"),
                                     QStringLiteral("journal: only keys taken out of the building."));
    const QCommandLineOption guard(QStringLiteral("guard"),
                                   QStringLiteral("claim: id of the deciding guard."), QStringLiteral("id"));
    const QCommandLineOption grant(QStringLiteral("grant"), QStringLiteral("claim: give the key (event 3)."));
    const QCommandLineOption cancel(QStringLiteral("cancel"),
                                    QStringLiteral("claim: cancel the claim (event 7)."));
    parser.addOptions({config, limit, inHand, outdoor, guard, grant, cancel});
    parser.process(app);

    if (parser.isSet(config)) {
        const QString folder = QDir(parser.value(config)).absolutePath();
        ks::config::Info::pathInitialize(folder);
        SettingsHandler::initialize(QFileInfo(folder).absolutePath());
    } else {
        ks::config::Info::pathInitialize(QCoreApplication::applicationDirPath() + QStringLiteral("/config"));
        SettingsHandler::initialize(QCoreApplication::applicationDirPath());
    }
    defaultHandler = qInstallMessageHandler(handler);

    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    QUuid first;
    QUuid second;
    if (command == QLatin1String("monitor") || command == QLatin1String("journal")) {
        if (args.size() != 2 || !readId(args.at(1), &first))
            return usage(parser, QStringLiteral("%1 takes one building id").arg(command));
        if (command == QLatin1String("journal"))
            return journal(first, parser.isSet(inHand), parser.isSet(outdoor));
        bool ok = true;
        const int seconds = parser.isSet(limit) ? parser.value(limit).toInt(&ok) : 0;
        if (!ok || seconds < 0)
            return usage(parser, QStringLiteral("--limit takes a number of seconds"));
        return monitor(first, seconds);
    }
    if (command == QLatin1String("claim")) {
        QUuid guardId;
        if (args.size() != 3 || !readId(args.at(1), &first) || !readId(args.at(2), &second))
            return usage(parser, QStringLiteral("claim takes a journal id and a key id"));
        if (!readId(parser.value(guard), &guardId))
            return usage(parser, QStringLiteral("claim needs --guard <id>"));
        if (parser.isSet(grant) == parser.isSet(cancel))
            return usage(parser, QStringLiteral("claim needs one of --grant and --cancel"));
        return claim(first, second, guardId, parser.isSet(grant));
    }
    return usage(parser, command.isEmpty() ? QStringLiteral("no command")
                                           : QStringLiteral("unknown command %1").arg(command));
}

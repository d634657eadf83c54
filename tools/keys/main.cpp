// keys: the key-management code from the command line, on the databases named by the local settings
// ([database], [legacy_database]; config/ beside the program unless --config names another folder).
//
//   keys monitor <building-id> [--limit SECONDS] [--every SECONDS]
//                                   one exit monitor pass, or one every SECONDS until stopped; prints the
//                                   announcements
//   keys journal <building-id> [--in-hand] [--outdoor]
//                                   the journal with each row's movement and key ids
//   keys claims <building-id>       the open claims: claim id, key id, time, claimant, room, key, message
//   keys claim <journal-id> <key-id> --guard <id> (--grant | --cancel)
//
// Exit code 0 when it worked, 1 when something failed (the reason is logged on stderr), 2 for a wrong call;
// claim: 0 exactly when the decision was written.

#include "info.h"
#include "keyclaimobject.h"
#include "keydeskqueries.h"
#include "keyjournalmodel.h"
#include "outputmonitoringthread.h"
#include "rydbconnect.h"
#include "settingshandler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>

#include <csignal>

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

// Flushed at once: monitor --every writes as it goes, to a pipe as often as to a terminal.
void out(const QString& text)
{
    std::fputs(qPrintable(text + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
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

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

// One pass, or one every `every` seconds until SIGINT or SIGTERM; the announcements go out as they come.
int monitor(const QUuid& building, int limit, int every)
{
    OutputMonitoringThread thread;
    thread.setCurrentZoneId(building);
    if (limit > 0)
        thread.setMaximumOuputTime(limit);
    QObject::connect(
        &thread, &OutputMonitoringThread::newOtputPeople, &thread,
        [every](const QString& announced) {
            if (every > 0)
                out(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
            out(announced);
        },
        Qt::DirectConnection);
    if (every <= 0) {
        const int before = failures;
        bool announced = false;
        QObject::connect(
            &thread, &OutputMonitoringThread::newOtputPeople, &thread, [&announced] { announced = true; },
            Qt::DirectConnection);
        thread.start();
        thread.wait();
        if (!announced)
            out(QStringLiteral("Nothing to announce."));
        return failures > before ? 1 : 0;
    }
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    QEventLoop loop;
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&loop] {
        if (stopRequested)
            loop.quit();
    });
    stopWatch.start(200);
    thread.setTimeout(every);
    thread.startMonitoring();
    // The first pass now rather than after the first period.
    QMetaObject::invokeMethod(&thread, "onTimer", Qt::QueuedConnection);
    loop.exec();
    thread.stopMonitoring();
    return 0;
}

int journal(const QUuid& building, bool inHand, bool outdoor)
{
    KeyJournalModel model;
    model.setCurrentZoneId(building);
    model.setIsOnlyInHand(inHand);
    model.setIsOnlyOutdoor(outdoor);
    QEventLoop loop;
    QObject::connect(&model, &KeyJournalModel::refreshed, &loop, &QEventLoop::quit);
    model.refreshData();
    loop.exec();
    out(QStringLiteral("keys %1, in hand %2, moved %3, claims %4")
            .arg(model.cntAll())
            .arg(model.cntHand())
            .arg(model.cntMoved())
            .arg(model.cntZayav()));
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells.append(model.data(model.index(row, column)).toString());
        // The ids last, so that the columns read as before: a claim names no key.
        cells.append(model.value(row, QStringLiteral("id")).toString());
        const QString key = model.value(row, QStringLiteral("keys_id")).toString();
        cells.append(key.isEmpty() ? QStringLiteral("-") : key);
        out(cells.join(QStringLiteral(" | ")));
    }
    return failures ? 1 : 0;
}

// One line a claim and key of its room, ready for "claim": a claim of a room with two keys has two lines.
int claims(const QUuid& building)
{
    bool ok = false;
    const QVariantList found = KeyDeskQueries::pendingClaims(RyDbConnect::getConnection(), building, &ok);
    if (!ok)
        return 1;
    int lines = 0;
    for (const QVariant& value : found) {
        const QVariantMap claim = value.toMap();
        for (const QVariant& keyValue : claim.value(QStringLiteral("keys")).toList()) {
            const QVariantMap key = keyValue.toMap();
            QStringList cells{claim.value(QStringLiteral("journalId")).toString(),
                              key.value(QStringLiteral("keyId")).toString(),
                              claim.value(QStringLiteral("time")).toString(),
                              claim.value(QStringLiteral("fio")).toString(),
                              claim.value(QStringLiteral("room")).toString(),
                              key.value(QStringLiteral("name")).toString()};
            const QString holder = key.value(QStringLiteral("holder")).toString();
            cells.append(holder.isEmpty() ? QStringLiteral("on the board")
                                          : QStringLiteral("held by ") + holder);
            const QString message = key.value(QStringLiteral("message")).toString();
            if (!message.isEmpty())
                cells.append(message);
            out(cells.join(QStringLiteral(" | ")));
            ++lines;
        }
    }
    if (lines == 0)
        out(QStringLiteral("No open claims."));
    return 0;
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
    // The exit code says whether the decision was written, and only that: a photo that could not be cached
    // while the claim was loaded is logged, and a retry after a false failure would be refused anyway.
    if (!(grant ? object.saveClaim() : object.cancelClaim()))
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
        "  monitor <building-id>              one exit monitor pass (or one every --every seconds);\n"
        "                                     prints the announcements\n"
        "  journal <building-id>              the key journal of the building, its counters, and the\n"
        "                                     movement and key id of each row\n"
        "  claims <building-id>               the open claims with their claim and key ids\n"
        "  claim <journal-id> <key-id>        records the guard's decision on a key claim"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("monitor, journal, claims or claim"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Folder of the local settings (default: config beside the program)."),
        QStringLiteral("folder"));
    const QCommandLineOption limit(
        QStringLiteral("limit"),
        QStringLiteral("monitor: seconds after an exit before a holder counts as gone (900)."),
        QStringLiteral("seconds"));
    const QCommandLineOption every(
        QStringLiteral("every"),
        QStringLiteral("monitor: a pass every SECONDS until stopped (Ctrl+C), instead of one."),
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
    parser.addOptions({config, limit, every, inHand, outdoor, guard, grant, cancel});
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
    if (command == QLatin1String("monitor") || command == QLatin1String("journal") ||
        command == QLatin1String("claims")) {
        if (args.size() != 2 || !readId(args.at(1), &first))
            return usage(parser, QStringLiteral("%1 takes one building id").arg(command));
        if (command == QLatin1String("journal"))
            return journal(first, parser.isSet(inHand), parser.isSet(outdoor));
        if (command == QLatin1String("claims"))
            return claims(first);
        bool ok = true;
        const int seconds = parser.isSet(limit) ? parser.value(limit).toInt(&ok) : 0;
        if (!ok || seconds < 0)
            return usage(parser, QStringLiteral("--limit takes a number of seconds"));
        const int period = parser.isSet(every) ? parser.value(every).toInt(&ok) : 0;
        if (!ok || period < 0 || (parser.isSet(every) && period == 0))
            return usage(parser, QStringLiteral("--every takes a number of seconds above 0"));
        return monitor(first, seconds, period);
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

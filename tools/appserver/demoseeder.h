#pragma once

#include <QHash>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QString>
#include <QUuid>

class Store;

// Fills an empty store with a believable demo installation: a campus of two buildings, the guard post of
// building B with its turnstiles, guards with cards, PINs and fingerprints, staff, students, guests and other
// clients, guest memos in every state, temporary cards, guest groups, today's checkpoint journal and a past
// evacuation. The same seed always gives the same store; `clients` scales the number of people for benchmarks
// (one transaction, prepared statements).
class DemoSeeder
{
public:
    static constexpr quint32 defaultSeed = 20240917;
    static constexpr int defaultClients = 260;

    // The guard post's service identity, which the workstation's local settings name.
    static const QUuid workstationServiceUuid;
    static const QUuid workstationServiceId;
    static const QUuid mainBuildingServiceUuid;
    // A PIN of the post itself, which opens a session without a person.
    static constexpr int servicePin = 7300;

    explicit DemoSeeder(Store* store);

    bool seed(int clients, quint32 seed, QString* error);

    // Stable id of a demo entity: the same key always gives the same UUID (text without braces).
    static QString id(const QString& key);

    // Name of a demo person's enrolled thumb (5 left, 0 right) as the device simulator knows it:
    // "guard1-left-thumb". SyntheticFinger::bmp of the name, take 0, is the enrolled image.
    static QString fingerName(const QString& person, int finger);

    // What tests and the demo need to know about the installation: service identities, buildings, zones,
    // checkpoints, and the demo guards with their cards, PINs and enrolled fingers.
    static QJsonObject fixture(Store* store);

private:
    bool seedReference();
    bool seedPlaces();
    bool seedPeople(int clients);
    bool seedGuests();
    bool seedJournal();
    bool seedEvacuation();

    QString insertClient(const QString& key, int clientType, const QString& surname, const QString& name,
                         const QString& patromic, bool female, const QString& department,
                         const QString& post);
    bool insertCard(const QString& clientId, qint64 cardUid, bool temporary, bool active);
    bool enrolFinger(const QString& clientId, const QString& person, int finger);
    void placeInside(const QString& clientId, const QString& zoneId, int minutesAgo,
                     bool temporaryCard = false);
    QString randomBirthdate(int minAge, int maxAge);

    Store* store_;
    QRandomGenerator random_;
    int clientCounter_ = 0;
    // Prepared once: a large seed runs these tens of thousands of times.
    QSqlQuery clientInsert_;
    QSqlQuery locationInsert_;
    QSqlQuery historyInsert_;
    QHash<QString, QString> zoneBuilding_;
    QString createdAt_;
};

#pragma once

#include <QJsonObject>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

class Store;

// Rows that make the workstation's tables look like a working day, beyond the common demo seed: guest
// groups in every state (waiting, entering, inside, leaving, gone) with their journal events, more issued
// and one returned temporary pass; and, for benchmarks, bulk journal events, memos, passes and groups. The
// demo extras are added once per store; bulk rows are added on each call, in one transaction.
class ModelSeeder
{
public:
    explicit ModelSeeder(Store* store);

    // False (and a log line) when the store could not take them; a store without the demo seed is left alone.
    bool seedDemoExtras();
    // Counts of the rows added; `error` is set when nothing was added.
    QJsonObject seedBulk(int journalEvents, int guestMemos, int temporaryCards, int guestGroups,
                         QString* error);

private:
    bool addJournalEvents(int count);
    bool addGuestMemos(int count);
    bool addTemporaryCards(int count);
    bool addGuestGroups(int count);
    QStringList ids(const QString& sql, int limit) const;
    // Employees who answer for a visit purpose, by id.
    QStringList responsibleIds(int limit) const;
    QStringList purposeIds() const;
    QString pick(const QStringList& list);

    Store* store_;
    QRandomGenerator random_;
};

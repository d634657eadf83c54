#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>
#include <QVariantList>

// The key desk's reads and writes on the access-control database (schema skud), each on the connection it is
// given, so that the desk's worker thread and the command line share them. Values are bound, never written
// into the SQL; a failure is logged (KeySqlQuery) and reported by the return value or *ok.
//
// Writes name the row they answer, so that the database refuses what the desk saw out of date: a decision
// names the claim, an issue or a return the key's last movement as listed.
class KeyDeskQueries
{
public:
    // The open claims of a building, oldest first. Each: journalId, time ("dd.MM hh:mm"), clientId, fio,
    // phone, photoId (null when none), roomId, room, keys (each: keyId, name, message, holder: the name of
    // whoever holds it now, empty when it is on the board).
    static QVariantList pendingClaims(const QSqlDatabase& db, const QUuid& building, bool* ok);
    // People whose surname starts with text (any case; at most 20, by name), or whose card this is. Each:
    // clientId, fio, phone.
    static QVariantList findPeople(const QSqlDatabase& db, const QString& text, bool* ok);
    static QVariantList findByCard(const QSqlDatabase& db, qint64 cardUid, bool* ok);
    // The keys on the board of the building's rooms that the person may take (skud.get_client_rooms). Each:
    // keyId, keyName, roomId, room, message, lastJournalId.
    static QVariantList keysForClient(const QSqlDatabase& db, const QUuid& client, const QUuid& building,
                                      bool* ok);
    // A portrait, empty when there is none.
    static QByteArray photo(const QSqlDatabase& db, const QUuid& photoId);

    // Event 3 (the key goes to the claimant) or 7 (the claim is dropped, the key stays) on an open claim,
    // with a key of the claimed room.
    static bool decide(const QSqlDatabase& db, const QUuid& claim, const QUuid& key, const QUuid& guard,
                       bool grant);
    // Event 1: a key on the board to a person who may take its room; lastJournalId the key's last movement
    // as listed (null when it never moved).
    static bool issue(const QSqlDatabase& db, const QUuid& key, const QUuid& client, const QUuid& guard,
                      const QUuid& lastJournalId);
    // Event 8: the key of the in-hand movement journalId comes back to the board from its holder.
    static bool takeBack(const QSqlDatabase& db, const QUuid& journalId, const QUuid& guard);
};

#pragma once

#include "varoqmlapp.h"

#include <QJsonValue>
#include <QPointer>
#include <QVariant>

#include <functional>

class KeyJournalModel;
class QTimer;
class VaroVezudedeApiSettings;

// The guard workstation's `app`: VaroQmlApp plus what only the guard post needs.
//
// - The default page: defaultPageTimeout() fires every second until the first operator activity
//   (updateSessionTime()), then every maxDefaultPageTimeoutMs without activity, so the scene returns to its
//   default page when the guard leaves it alone.
// - While a guard is signed in, a card read (which counts as activity) goes out as newCardReaded() and a
//   fingerprint image as newTemplateReaded(), to whichever dialog is waiting for one.
// - clearClientInBuilding() tells the server that the building has been evacuated; an error reply to the
//   latest such request is logged and emitted as error() for the scene's error dialog, and its success as
//   evacuationRecorded(). When the latest one goes unanswered (its time passed, or the link broke with it
//   out), the building's last evacuation is read again and compared with the one read just before the
//   request: a changed record is a success; an unchanged one, or a read that fails, an error() saying so.
//
// GUI thread only.
class VezudedeQmlApp : public VaroQmlApp
{
    Q_OBJECT
    Q_PROPERTY(int maxDefaultPageTimeoutMs READ maxDefaultPageTimeoutMs WRITE setMaxDefaultPageTimeoutMs
                   NOTIFY maxDefaultPageTimeoutMsChanged FINAL)
public:
    explicit VezudedeQmlApp(QObject* parent = nullptr);
    ~VezudedeQmlApp() override;

    Q_INVOKABLE void updateSessionTime() override;
    Q_INVOKABLE void clearClientInBuilding(int evacuationTypeId);

    int maxDefaultPageTimeoutMs() const { return m_maxDefaultPageTimeoutMs; }
    // The running timer keeps its period until the next activity.
    void setMaxDefaultPageTimeoutMs(int ms);
    void defaultPageTimerRestart();
    int defaultPageTimerInterval() const;

    void setVezudedeSettings(VaroVezudedeApiSettings* settings);
    VaroVezudedeApiSettings* vezudedeSettings() const;

    QUuid currentBuildingId() const { return m_currentBuildingId; }
    void setCurrentBuildingId(const QUuid& buildingId) { m_currentBuildingId = buildingId; }

    QUuid evacuationRequestId() const { return m_evacuationRequestId; }

    KeyJournalModel* keyJournalModel() const { return m_keyJournalModel; }
    void setKeyJournalModel(KeyJournalModel* model) { m_keyJournalModel = model; }
    KeyJournalModel* keyHandJournalModel() const { return m_keyHandJournalModel; }
    void setKeyHandJournalModel(KeyJournalModel* model) { m_keyHandJournalModel = model; }

public slots:
    void onDefautPageTimerTimeout();

signals:
    void defaultPageTimeout();
    void maxDefaultPageTimeoutMsChanged();
    void newCardReaded(qlonglong uid, Varo::VaroCardType cardType, QString cardName);
    void newTemplateReaded(QByteArray imageData);
    void errorKeyFound(QString errText);
    void keyClaimFound(QVariant journalId, QVariant keyId);
    void keyReturned(QString keyName);
    void alertFound();
    void evacuationRecorded();

protected:
    void processServerResponce(const QUuid& requestId, const QJsonObject& json) override;
    void processNewReadedCard(qlonglong uid, Varo::VaroCardType cardType, const QString& cardName) override;
    void processNewReadedFinger(const QByteArray& imageData) override;

private slots:
    void onNewKeyReaded(qlonglong uid, QString kardName);

private:
    // The building's row of the last-evacuation statistic; done(false, …) when it could not be read,
    // done(true, null) when the building has none.
    void readLastEvacuation(const QUuid& buildingId, std::function<void(bool, const QJsonValue&)> done);
    void settleEvacuation(const QUuid& requestId);

    KeyJournalModel* m_keyJournalModel = nullptr;
    KeyJournalModel* m_keyHandJournalModel = nullptr;
    QUuid m_currentBuildingId;
    QTimer* m_defaultPageTimer;
    int m_maxDefaultPageTimeoutMs = 300000;
    QUuid m_evacuationRequestId;
    QUuid m_evacuationBuildingId;
    // The building's last evacuation read before the latest request; undefined until read.
    QJsonValue m_evacuationBefore = QJsonValue::Undefined;
    QPointer<VaroVezudedeApiSettings> m_vezudedeSettings;
};

#pragma once

#include "varo.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

class PinAttemptLimiter;
class QQmlApplicationEngine;
class QTimer;
class QWebSocket;
class QWebSocketServer;
class RegisterClientSessionRequest;
class RegisterClientSessionResponce;

// The object the scene sees as `app`, shared by the installation's workstation programs; each program derives
// its own (processNewReadedCard / processNewReadedFinger are what it does with reads while a guard works).
//
// It is the single receiver of the card reader, the fingerprint reader and the application-server connection:
// while nobody is signed in, cards, fingerprint images and PINs start a guard sign-in (one
// "register_client_session" request, its reply awaited at most signInReplyTimeoutMs()); while a guard is
// signed in, reads go to the program. Server replies are matched by request id: the pending sign-in reply
// completes the sign-in, every other reply goes to processServerResponce().
//
// It also keeps the workstation's local settings, the link state and last error of the connection, the zone
// the workstation serves (looked up synchronously on the server), the operator session timer, and the local
// service socket: single instance (a second start asks this one to show its window) and the close
// notification for local tools. Service connections are taken as they come; what they send before the scene
// exists is held and handled, in order of arrival, once the engine has created it. A connection that ends is
// freed at once and leaves the subscriber list; no message over maxServiceMessageBytes is read.
//
// Everything runs in the GUI thread; the connection's signals arrive queued from its own thread.
class VaroQmlApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fio READ fio WRITE setFio NOTIFY fioChanged)
    Q_PROPERTY(QUuid clientId READ clientId WRITE setClientId NOTIFY clientIdChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized WRITE setIsAuthorized NOTIFY isAuthorizedChanged)
    Q_PROPERTY(AuthType authType READ authType WRITE setAuthType NOTIFY authTypeChanged FINAL)
    Q_PROPERTY(bool isServerConnected READ isServerConnected WRITE setIsServerConnected NOTIFY
                   isServerConnectedChanged FINAL)
    Q_PROPERTY(
        QString currentZoneName READ currentZoneName WRITE setCurrentZoneName NOTIFY currentZoneNameChanged)
    Q_PROPERTY(QUuid currentZoneId READ currentZoneId WRITE setCurrentZoneId NOTIFY currentZoneIdChanged)
    Q_PROPERTY(QUuid serviceUuid READ serviceUuid WRITE setServiceUuid NOTIFY serviceUuidChanged)
    Q_PROPERTY(QUuid apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged)
    Q_PROPERTY(QString lastServerError READ lastServerError WRITE setLastServerError NOTIFY
                   lastServerErrorChanged FINAL)
    // Seconds until the keypad takes a PIN again after refused PINs in a row (PinAttemptLimiter); 0: now.
    Q_PROPERTY(int pinPauseSeconds READ pinPauseSeconds NOTIFY pinPauseSecondsChanged FINAL)
public:
    enum AuthType
    {
        NotAuth = 0,
        CardAuth = 1,
        FingerAuth = 2,
        FaceAuth = 3,
        PinCodeAuth = 99
    };
    Q_ENUM(AuthType)

    explicit VaroQmlApp(QObject* parent = nullptr);
    ~VaroQmlApp() override;

    virtual bool fillSettings();

    QQmlApplicationEngine* qmlEngine() const;
    // Service requests are handled once this engine has created a scene (or failed to): at once when it
    // already holds one, else when its next load ends.
    void setQmlEngine(QQmlApplicationEngine* engine);
    QUrl mainQmlUrl() const { return m_mainQmlUrl; }
    void setMainQmlUrl(const QUrl& url) { m_mainQmlUrl = url; }

    QString fio() const { return m_fio; }
    void setFio(const QString& fio);
    QUuid clientId() const { return m_clientId; }
    void setClientId(const QUuid& clientId);
    bool isAuthorized() const { return m_isAuthorized; }
    void setIsAuthorized(bool isAuthorized);
    AuthType authType() const { return m_authType; }
    void setAuthType(AuthType authType);
    bool isServerConnected() const { return m_isServerConnected; }
    void setIsServerConnected(bool isServerConnected);
    QString currentZoneName() const { return m_currentZoneName; }
    void setCurrentZoneName(const QString& name);
    QUuid currentZoneId() const { return m_currentZoneId; }
    // Looks the zone's name up on the server, blocking until the reply (bounded by the API time-out).
    void setCurrentZoneId(const QUuid& zoneId);
    QUuid serviceUuid() const { return m_serviceUuid; }
    void setServiceUuid(const QUuid& serviceUuid);
    QUuid apiKey() const { return m_apiKey; }
    void setApiKey(const QUuid& apiKey);
    QString lastServerError() const { return m_lastServerError; }
    void setLastServerError(const QString& text);

    int maxSessionTimeout() const { return m_maxSessionTimeout; }
    // Seconds; restarts the session timer with the new period, signed in or not.
    void setMaxSessionTimeout(int seconds);
    void sessionTimerRestart();
    bool isSessionTimerActive() const;

    qlonglong debugCardNumber() const { return m_debugCardNumber; }
    void setDebugCardNumber(qlonglong number) { m_debugCardNumber = number; }
    // Whether the test card of [debug] local_auto_card may sign anybody in: only in a build made for tests
    // (the program sets it from its build; off unless set). Off, the card is read, logged and never
    // presented.
    bool isDebugCardAllowed() const { return m_debugCardAllowed; }
    void setDebugCardAllowed(bool allowed) { m_debugCardAllowed = allowed; }

    // Operator sessions whose close waits for the link to the server to come back.
    int heldSessionCloseCount() const { return int(m_heldSessionCloses.size()); }

    int servicePort() const { return m_servicePort; }
    bool isNormalScreen() const { return m_isNormalScreen; }
    QString programName() const { return m_programName; }

    // How long a sign-in reply is awaited before the attempt is given up; the default is well below the
    // connection's own request time-out so that a guard is never kept waiting for a lost reply.
    int signInReplyTimeoutMs() const { return m_signInReplyTimeoutMs; }
    void setSignInReplyTimeoutMs(int ms);
    bool isSignInPending() const;
    int pinPauseSeconds() const;
    PinAttemptLimiter* pinAttemptLimiter() const { return m_pinAttemptLimiter; }

    // How long a second start waits for the running copy to accept its service connection.
    int reLaunchProbeTimeoutMs() const { return m_reLaunchProbeTimeoutMs; }
    void setReLaunchProbeTimeoutMs(int ms) { m_reLaunchProbeTimeoutMs = ms; }

    // A local tool sends small requests: a frame or message over this size ends its connection (code 1009).
    static constexpr qint64 maxServiceMessageBytes = 1024 * 1024;
    // Connections open at once; one more is closed as soon as it is taken.
    static constexpr int maxServiceConnections = 64;

    bool startServiceWebSocketServer(const QString& programName);
    // Held requests of a scene that never came are refused, then the port closes with its connections.
    void stopServiceWebSocketServer();
    bool isServiceServerListening() const;
    bool isReLaunch();
    void sendCloseNotify();
    int serviceSubscriberCount() const { return int(m_serviceClients.size()); }
    int serviceConnectionCount() const;
    int heldServiceMessageCount() const { return int(m_heldServiceMessages.size()); }

    // At the program's end: closes the operator session on the server and waits (at most timeoutMs) for the
    // server to confirm, so that no guard stays on duty at a closed post. True when there was no session or
    // the server answered.
    bool closeSessionOnShutdown(int timeoutMs);

    void reconnectServerSocket();

    Q_INVOKABLE void loadQml();
    Q_INVOKABLE virtual void closeSession();
    Q_INVOKABLE virtual void updateSessionTime();
    Q_INVOKABLE QString makeEasterEggText() const;
    Q_INVOKABLE bool authByPin(const QString& pin);
    Q_INVOKABLE QString parseLatinQrCode(const QString& qrCode) const;

    static QHash<QChar, QChar> makeQrRecodeHash();

public slots:
    void testDebugCardNumber();

    virtual void onNewWebSocketConnection();
    virtual void onBinaryWebSocketMessageReceived(const QByteArray& message);
    virtual void onTextWebSocketMessageReceived(const QString& message);
    virtual void onServiceBinaryMessageReceived(const QByteArray& message, QWebSocket* clientSocket,
                                                bool isBinaryClientMessage);
    virtual void onServiceJsonMessageReceived(const QJsonObject& message, QWebSocket* clientSocket,
                                              bool isBinaryClientMessage);

signals:
    void fioChanged();
    void clientIdChanged();
    void isAuthorizedChanged();
    void authTypeChanged();
    void isServerConnectedChanged();
    void currentZoneNameChanged();
    void currentZoneIdChanged();
    void serviceUuidChanged();
    void apiKeyChanged();
    void lastServerErrorChanged();
    void pinPauseSecondsChanged();

    void sessionClosed();
    void sessionTimeout();
    void showEasterEgg(QString text);
    void auth(bool isAuthorized, QString errText);
    void error(QString errorText);

protected:
    virtual void newAuth(qlonglong cardUid, Varo::VaroCardType cardType, const QString& cardName);
    virtual void newAuth(const QByteArray& fingerImage);
    virtual void newAuth(const QString& pinCode);
    virtual void newAuth(const RegisterClientSessionResponce& responce);
    virtual void processServerResponce(const QUuid& requestId, const QJsonObject& json);
    virtual QStringList availableJsonRpcMethods() const;
    virtual void processNewReadedCard(qlonglong uid, Varo::VaroCardType cardType,
                                      const QString& cardName) = 0;
    virtual void processNewReadedFinger(const QByteArray& imageData) = 0;

private slots:
    void onNewCardReaded(qlonglong uid, Varo::VaroCardType cardType, QString cardName);
    void onNewFingerImageData(QByteArray imageData);
    void onCardReaderError(QString errorText);
    void onFingerReaderError(QString errorText);
    void onServerResponce(QUuid requestId, QJsonObject json);
    void onServerError(QString errorText);
    void onServerConnected();
    void onServerDisconnected();
    void onSignInReplyTimeout();
    void onSceneCreated();
    void onServiceSocketDisconnected();

private:
    struct HeldServiceMessage
    {
        QPointer<QWebSocket> socket;
        QByteArray data;
        bool isBinary = false;
    };

    // Steps shared by the three kinds of sign-in; false when one is pending or the server is not connected.
    bool beginSignIn(Varo::IdentityType identityType);
    void sendSignInRequest(const RegisterClientSessionRequest& request);
    void sendServiceReply(QWebSocket* socket, const QJsonObject& reply, bool isBinary);
    // A frame of a service connection: handled now, or held while the scene is not there yet.
    void receiveServiceFrame(QWebSocket* socket, const QByteArray& message, bool isBinary);
    void processHeldServiceMessages();
    void deleteServiceServer();
    int openServiceConnectionCount() const;
    // Answers a request that will not be served with an error that says why (or the checker's error).
    void refuseServiceRequest(QWebSocket* socket, const QByteArray& message, bool isBinary,
                              const QString& errorMessage, const QString& description);
    // Sends "close_client_session" for the session and returns the request's id; without a link the close is
    // held (null id) and sent when the link is back.
    QUuid sendCloseSessionRequest(const QUuid& sessionId);
    // The reply to a session close: one that never left this PC is held again, any other is only logged.
    void closeSessionAnswered(const QUuid& sessionId, const QJsonObject& json);
    void sendHeldSessionCloses();
    // A sign-in reply that came after the wait was given up: a session it opened is closed again.
    void closeLateSignIn(const QJsonObject& json);

    QPointer<QQmlApplicationEngine> m_engine;
    bool m_isSceneReady = false;
    QList<HeldServiceMessage> m_heldServiceMessages;
    qint64 m_heldServiceBytes = 0;
    // Sign-in requests given up on, newest last; their replies may still come.
    QList<QUuid> m_abandonedSignInIds;
    QRecursiveMutex m_authMutex;
    QTimer* m_sessionTimer;
    QUrl m_mainQmlUrl;
    bool m_isAuthorized = false;
    AuthType m_authType = NotAuth;
    bool m_isServerConnected = false;
    QString m_lastServerError;
    QByteArray m_lastFingerImage;
    QUuid m_sessionId;
    QUuid m_authRequestId;
    Varo::IdentityType m_authIdentityType = Varo::PinCodeIdentity;
    QWebSocketServer* m_serviceServer = nullptr;
    QList<QPointer<QWebSocket>> m_serviceClients;
    // Connections refused since the port was last below its bound.
    qint64 m_refusedServiceConnections = 0;
    QUuid m_serviceUuid;
    QUuid m_apiKey;
    QString m_fio;
    QUuid m_clientId;
    qlonglong m_debugCardNumber = 0;
    bool m_debugCardAllowed = false;
    // Close requests under way (request id → session id), and sessions to close once the link is back. A
    // close is sent once: it is held again only when it never left this PC.
    QHash<QUuid, QUuid> m_closeRequests;
    QList<QUuid> m_heldSessionCloses;
    QUuid m_currentZoneId;
    int m_servicePort = 8091;
    QString m_programName;
    QString m_currentZoneName;
    bool m_isNormalScreen = false;
    int m_maxSessionTimeout = 30;

    QTimer* m_signInReplyTimer;
    PinAttemptLimiter* m_pinAttemptLimiter;
    int m_signInReplyTimeoutMs = 10000;
    int m_reLaunchProbeTimeoutMs = 3000;
};

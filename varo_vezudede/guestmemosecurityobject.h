#pragma once

#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>

class ApiLatestRequest;
class QNetworkReply;
class QTemporaryDir;
class QTemporaryFile;
class TemplateCreatorObject;
Q_MOC_INCLUDE("templatecreatorobject.h")
class VaroUdl;
class VezudedeQmlApp;

// The guest memo that the guard's memo dialog works on: one memo at a time, loaded from the scanned identity
// document, from a memo id or from the memo's QR code, with the application server's verdict on the visitor;
// saving it issues the visitor's pass; the two consent forms are printed from the scanned document.
//
// Each load is one "guest_memo_detail" GET (a read), each save one "save_guest_memo" POST (a write), with the
// bounds of their kinds; only the reply of the latest request is handled, and every handled reply leaves the
// object in MemoLoadedState. While a request is out the object is busy and waitText says so. A save whose
// bound passes without an answer is settled by reading the memo again: a pass issued since means success,
// none means it was not issued; only when that read cannot tell either does saved(false, …) say the outcome
// is unknown, and the next save reads the memo first and, if it goes out, goes with the same request id, so
// the server never issues twice. saved(true) comes after the memo of the answer was read (memoClientId set).
// An operation that cannot go on emits error() with the text for the guard. GUI thread only.
class GuestMemoVezudedeObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GuestMemoState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool isErrorMemo READ isErrorMemo WRITE setIsErrorMemo NOTIFY isErrorMemoChanged)
    Q_PROPERTY(QString memoTitle READ memoTitle WRITE setMemoTitle NOTIFY memoTitleChanged)
    Q_PROPERTY(QString memoWarning READ memoWarning WRITE setMemoWarning NOTIFY memoWarningChanged)
    Q_PROPERTY(QString memoError READ memoError WRITE setMemoError NOTIFY memoErrorChanged)
    Q_PROPERTY(QString clientFio READ clientFio WRITE setClientFio NOTIFY clientFioChanged)
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QUuid visitPurposeId READ visitPurposeId WRITE setVisitPurposeId NOTIFY visitPurposeIdChanged)
    Q_PROPERTY(QUuid clientResponsibleId READ clientResponsibleId WRITE setClientResponsibleId NOTIFY
                   clientResponsibleIdChanged)
    Q_PROPERTY(QString visitPurpose READ visitPurpose WRITE setVisitPurpose NOTIFY visitPurposeChanged)
    Q_PROPERTY(QString clientResponsible READ clientResponsible WRITE setClientResponsible NOTIFY
                   clientResponsibleChanged)
    Q_PROPERTY(QString temporaryCardUid READ temporaryCardUid WRITE setTemporaryCardUid NOTIFY
                   temporaryCardUidChanged)
    Q_PROPERTY(
        QString constantCardUid READ constantCardUid WRITE setConstantCardUid NOTIFY constantCardUidChanged)
    Q_PROPERTY(QUrl photoUrl READ photoUrl WRITE setPhotoUrl NOTIFY photoUrlChanged)
    Q_PROPERTY(bool hasPhoto READ hasPhoto WRITE setHasPhoto NOTIFY hasPhotoChanged)
    Q_PROPERTY(bool canCreateTemplate READ canCreateTemplate WRITE setCanCreateTemplate NOTIFY
                   canCreateTemplateChanged)
    Q_PROPERTY(bool canCreateTemporaryCard READ canCreateTemporaryCard WRITE setCanCreateTemporaryCard NOTIFY
                   canCreateTemporaryCardChanged)
    Q_PROPERTY(bool canCreateConstantCard READ canCreateConstantCard WRITE setCanCreateConstantCard NOTIFY
                   canCreateConstantCardChanged)
    Q_PROPERTY(
        bool canExtendClient READ canExtendClient WRITE setCanExtendClient NOTIFY canExtendClientChanged)
    Q_PROPERTY(bool hasPrivateDataConsent READ hasPrivateDataConsent WRITE setHasPrivateDataConsent NOTIFY
                   hasPrivateDataConsentChanged)
    Q_PROPERTY(bool hasBiometricDataConsent READ hasBiometricDataConsent WRITE setHasBiometricDataConsent
                   NOTIFY hasBiometricDataConsentChanged)
    Q_PROPERTY(bool clientResponsinbleHasPhoto READ clientResponsinbleHasPhoto WRITE
                   setClientResponsinbleHasPhoto NOTIFY clientResponsinbleHasPhotoChanged)
    Q_PROPERTY(QUrl clientResponsinblePhoto READ clientResponsinblePhoto WRITE setClientResponsinblePhoto
                   NOTIFY clientResponsinblePhotoChanged)
    Q_PROPERTY(bool isPrivateDataConsentHandWrited READ isPrivateDataConsentHandWrited WRITE
                   setIsPrivateDataConsentHandWrited NOTIFY isPrivateDataConsentHandWritedChanged)
    Q_PROPERTY(bool isPrivateDataConsentPrinted READ isPrivateDataConsentPrinted WRITE
                   setIsPrivateDataConsentPrinted NOTIFY isPrivateDataConsentPrintedChanged)
    Q_PROPERTY(bool isBiometricDataConsentPrinted READ isBiometricDataConsentPrinted WRITE
                   setIsBiometricDataConsentPrinted NOTIFY isBiometricDataConsentPrintedChanged)
    Q_PROPERTY(bool isBiometricDataConsentHandWrited READ isBiometricDataConsentHandWrited WRITE
                   setIsBiometricDataConsentHandWrited NOTIFY isBiometricDataConsentHandWritedChanged)
    Q_PROPERTY(
        bool isNeedOnlyExtend READ isNeedOnlyExtend WRITE setIsNeedOnlyExtend NOTIFY isNeedOnlyExtendChanged)
    Q_PROPERTY(bool isNeedOnlySaveClient READ isNeedOnlySaveClient WRITE setIsNeedOnlySaveClient NOTIFY
                   isNeedOnlySaveClientChanged)
    Q_PROPERTY(QUuid memoClientId READ memoClientId WRITE setMemoClientId NOTIFY memoClientIdChanged)
    Q_PROPERTY(bool hasMemoClient READ hasMemoClient WRITE setHasMemoClient NOTIFY hasMemoClientChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString waitText READ waitText NOTIFY waitTextChanged)
public:
    enum GuestMemoState
    {
        NotFilledState = 0,
        LoadMemoInfoState = 1,
        MemoLoadedState = 2,
        MemoSavingState = 3
    };
    Q_ENUM(GuestMemoState)

    explicit GuestMemoVezudedeObject(QObject* parent = nullptr);
    ~GuestMemoVezudedeObject() override;

    GuestMemoState state() const { return m_state; }
    bool isErrorMemo() const { return m_isErrorMemo; }
    bool fromDocument() const { return m_fromDocument; }
    QString memoTitle() const { return m_memoTitle; }
    QString memoWarning() const { return m_memoWarning; }
    QString memoError() const { return m_memoError; }
    QString clientFio() const { return m_clientFio; }
    QString document() const { return m_document; }
    QUuid visitPurposeId() const { return m_visitPurposeId; }
    QString visitPurpose() const { return m_visitPurpose; }
    QUuid clientResponsibleId() const { return m_clientResponsibleId; }
    QString clientResponsible() const { return m_clientResponsible; }
    bool clientResponsinbleHasPhoto() const { return m_clientResponsinbleHasPhoto; }
    QUrl clientResponsinblePhoto() const { return m_clientResponsinblePhoto; }
    QUuid memoClientId() const { return m_memoClientId; }
    bool hasMemoClient() const { return m_hasMemoClient; }
    QUrl photoUrl() const { return m_photoUrl; }
    bool hasPhoto() const { return m_hasPhoto; }
    bool canCreateTemplate() const { return m_canCreateTemplate; }
    bool canCreateTemporaryCard() const { return m_canCreateTemporaryCard; }
    bool canCreateConstantCard() const { return m_canCreateConstantCard; }
    bool canExtendClient() const { return m_canExtendClient; }
    bool hasPrivateDataConsent() const { return m_hasPrivateDataConsent; }
    bool hasBiometricDataConsent() const { return m_hasBiometricDataConsent; }
    QString temporaryCardUid() const { return m_temporaryCardUid; }
    QString constantCardUid() const { return m_constantCardUid; }
    bool isPrivateDataConsentHandWrited() const { return m_isPrivateDataConsentHandWrited; }
    bool isPrivateDataConsentPrinted() const { return m_isPrivateDataConsentPrinted; }
    bool isBiometricDataConsentPrinted() const { return m_isBiometricDataConsentPrinted; }
    bool isBiometricDataConsentHandWrited() const { return m_isBiometricDataConsentHandWrited; }
    bool isNeedOnlyExtend() const { return m_isNeedOnlyExtend; }
    bool isNeedOnlySaveClient() const { return m_isNeedOnlySaveClient; }
    bool isBusy() const;
    QString waitText() const;

    void setState(GuestMemoState state);
    void setIsErrorMemo(bool isErrorMemo);
    void setMemoTitle(const QString& memoTitle);
    void setMemoWarning(const QString& memoWarning);
    void setMemoError(const QString& memoError);
    void setClientFio(const QString& clientFio);
    void setDocument(const QString& document);
    void setVisitPurposeId(const QUuid& visitPurposeId);
    void setVisitPurpose(const QString& visitPurpose);
    void setClientResponsibleId(const QUuid& clientResponsibleId);
    void setClientResponsible(const QString& clientResponsible);
    void setClientResponsinbleHasPhoto(bool clientResponsinbleHasPhoto);
    void setClientResponsinblePhoto(const QUrl& clientResponsinblePhoto);
    void setMemoClientId(const QUuid& memoClientId);
    void setHasMemoClient(bool hasMemoClient);
    void setPhotoUrl(const QUrl& photoUrl);
    void setHasPhoto(bool hasPhoto);
    void setCanCreateTemplate(bool canCreateTemplate);
    void setCanCreateTemporaryCard(bool canCreateTemporaryCard);
    void setCanCreateConstantCard(bool canCreateConstantCard);
    void setCanExtendClient(bool canExtendClient);
    void setHasPrivateDataConsent(bool hasPrivateDataConsent);
    void setHasBiometricDataConsent(bool hasBiometricDataConsent);
    void setTemporaryCardUid(const QString& temporaryCardUid);
    void setConstantCardUid(const QString& constantCardUid);
    void setIsPrivateDataConsentHandWrited(bool isPrivateDataConsentHandWrited);
    void setIsPrivateDataConsentPrinted(bool isPrivateDataConsentPrinted);
    void setIsBiometricDataConsentPrinted(bool isBiometricDataConsentPrinted);
    void setIsBiometricDataConsentHandWrited(bool isBiometricDataConsentHandWrited);
    void setIsNeedOnlyExtend(bool isNeedOnlyExtend);
    void setIsNeedOnlySaveClient(bool isNeedOnlySaveClient);

    // The application object: building, signed-in guard and QR recoding come from it while it lives.
    void setQmlApplicationObject(VezudedeQmlApp* application);
    void setMainQmlUrl(const QUrl& mainQmlUrl);
    QUrl mainQmlUrl() const { return m_mainQmlUrl; }
    QUuid loadedMemoId() const { return m_loadedMemoId; }

    QUrl createFillUrl() const;
    QUrl createSaveUrl() const;

    Q_INVOKABLE void fillLastFromUdl();
    Q_INVOKABLE void fillByMemoId(const QUuid& memoId);
    Q_INVOKABLE void fillByQrCode(const QString& qrCode);
    Q_INVOKABLE bool saveMemo(TemplateCreatorObject* templateObject);
    Q_INVOKABLE bool printPrivateDataConsent();
    Q_INVOKABLE bool printBiometricDataConsent();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void clearData();
    // The memo is closed: the passport photo of its document goes from the disk (and from photoUrl).
    Q_INVOKABLE void forgetDocumentPhoto();

    // Prints a consent form filled from the last scanned document on the default printer.
    bool print(const QString& formName);
    // The form file to print: beside a local main QML file, in "print/" beside the executable, in the
    // resources; empty when there is none.
    QString printFormsFile(const QString& formName) const;
    // The form with the placeholders filled from the last scanned document.
    QString replaceUdlParams(const QString& html) const;

    // "The visitor text": name parts and the birth date followed by " д.р.", blank-separated.
    static QString visitorText(const QString& surname, const QString& name, const QString& patromic,
                               bool hasBirthDate, const QString& birthDateText);
    // "The document text": type, series and number, expiry, issuer, issue date and department code.
    static QString documentText(const QString& typeName, const QString& series, const QString& number,
                                const QDate& expiry, const QString& authority, const QDate& issueDate,
                                const QString& departmentCode);

signals:
    void stateChanged();
    void isErrorMemoChanged();
    void memoTitleChanged();
    void memoWarningChanged();
    void memoErrorChanged();
    void clientFioChanged();
    void documentChanged();
    void visitPurposeIdChanged();
    void visitPurposeChanged();
    void clientResponsibleIdChanged();
    void clientResponsibleChanged();
    void clientResponsinbleHasPhotoChanged();
    void clientResponsinblePhotoChanged();
    void memoClientIdChanged();
    void hasMemoClientChanged();
    void photoUrlChanged();
    void hasPhotoChanged();
    void canCreateTemplateChanged();
    void canCreateTemporaryCardChanged();
    void canCreateConstantCardChanged();
    void canExtendClientChanged();
    void hasPrivateDataConsentChanged();
    void hasBiometricDataConsentChanged();
    void temporaryCardUidChanged();
    void constantCardUidChanged();
    void isPrivateDataConsentHandWritedChanged();
    void isPrivateDataConsentPrintedChanged();
    void isBiometricDataConsentPrintedChanged();
    void isBiometricDataConsentHandWritedChanged();
    void isNeedOnlyExtendChanged();
    void isNeedOnlySaveClientChanged();

    void busyChanged();
    void waitTextChanged();

    void error(QString errorText);
    void saved(bool isOk, QString errorText);

private slots:
    void onReplyFinished(QNetworkReply* reply);

private:
    enum class Step
    {
        Fill,
        Save,
        // Reading the memo after a save without an answer; `then save` when it is a retry's first step.
        Settle,
        SettleThenSave
    };
    void startLoad();
    void sendFillRequest();
    void sendSave();
    void onSettleRead(QNetworkReply* reply);
    bool isSaving() const;
    bool refuseWhileSaving();
    static QString unknownOutcomeText();
    void takeDocumentPhoto(const VaroUdl& udl);
    void report(const QString& text);
    void evaluate(const QJsonObject& data);
    QString existingClientNote(const QJsonObject& data, const QDate& clientDateEnd) const;
    QJsonObject saveParams(TemplateCreatorObject* templateObject) const;
    void failPrint(const QString& text, bool isLogged);

    GuestMemoState m_state = NotFilledState;
    bool m_isErrorMemo = false;
    bool m_fromDocument = false;
    QString m_memoTitle;
    QString m_memoWarning;
    QString m_memoError;
    QString m_clientFio;
    QString m_document;
    QUuid m_visitPurposeId;
    QString m_visitPurpose;
    QUuid m_clientResponsibleId;
    QString m_clientResponsible;
    bool m_clientResponsinbleHasPhoto = false;
    QUrl m_clientResponsinblePhoto;
    QUuid m_memoClientId;
    bool m_hasMemoClient = false;
    QUrl m_photoUrl;
    bool m_hasPhoto = false;
    bool m_canCreateTemplate = false;
    bool m_canCreateTemporaryCard = false;
    bool m_canCreateConstantCard = false;
    bool m_canExtendClient = false;
    bool m_hasPrivateDataConsent = false;
    bool m_hasBiometricDataConsent = false;
    QString m_temporaryCardUid;
    QString m_constantCardUid;
    bool m_isPrivateDataConsentHandWrited = false;
    bool m_isPrivateDataConsentPrinted = false;
    bool m_isBiometricDataConsentPrinted = false;
    bool m_isBiometricDataConsentHandWrited = false;
    bool m_isNeedOnlyExtend = false;
    bool m_isNeedOnlySaveClient = false;
    QUuid m_loadedMemoId;
    // A visitor's passport photo: kept in a folder of our own that only this user can read (under
    // VisitorDataFolder, so that a run that crashed leaves nothing for long), gone when the memo is closed.
    std::unique_ptr<QTemporaryDir> m_photoDir;
    QTemporaryFile* m_photoFile = nullptr;
    ApiLatestRequest* m_request;
    Step m_step = Step::Fill;
    QUrl m_fillUrl;
    bool m_isSaveRequest = false;
    // What the server last said of the memo's pass: the memo and when its pass was issued.
    QString m_issuedMemoId;
    QString m_issuedAt;
    QString m_issuedMemoIdBefore;
    QString m_issuedAtBefore;
    // The save being made, and whether the last one got no answer (the next one reads first, same id).
    QJsonObject m_saveParams;
    QUuid m_saveRequestId;
    bool m_isSaveUnsettled = false;
    QUrl m_mainQmlUrl;
    QPointer<VezudedeQmlApp> m_qmlApplicationObject;
};

/*
 * Loads a visitor's memo from the application server, publishes it as properties, saves it so that
 * a pass is issued, and prints consent forms filled from the scanned document. A document, a memo
 * id or a QR code leads to sendFillRequest(); answers arrive in onReplyFinished(), and evaluate()
 * turns the payload into properties. One request object carries loads and saves, so m_step and
 * m_isSaveRequest say what an answer belongs to. saveMemo() needs a loaded memo without an error.
 * A save left unanswered is settled by reading the memo again and comparing its pass data with the
 * data held before the save.
 */
#include "guestmemosecurityobject.h"

#include "apihttpclient.h"
#include "apilatestrequest.h"
#include "apireplyreader.h"
#include "jsonrpcrequest.h"
#include "logtext.h"
#include "propertysetter.h"
#include "securityqmlapp.h"
#include "templatecreatorobject.h"
#include "varobaseapiobject.h"
#include "varoclock.h"
#include "varoudl.h"
#include "varoudlreader.h"
#include "visitordatafolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkReply>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QUrlQuery>

#include <unistd.h>

namespace {
// For people: texts on screen and printed forms. Query parameters use the ISO format below
// instead.
const QString displayDateFormat = QStringLiteral("dd.MM.yyyy");
const QString isoDateFormat = QStringLiteral("yyyy-MM-dd");
const QString formSuffix = QStringLiteral(".html");
// Where a form has no value a guard or the visitor writes it by hand.
const QString blankAuthority = QString(50, QLatin1Char('_'));
// Underscores need no HTML escaping, so replaceUdlParams() inserts the blanks as they are.
const QString blankSeries = QString(8, QLatin1Char('_'));
const QString blankNumber = QString(12, QLatin1Char('_'));
const QString blankDate = QStringLiteral("____.____.________");
// Templates that the workstation enrols itself.
constexpr int workstationTemplateSource = 4;

// The photo folder as this process made it: still there, a folder and not a link, this user's.
bool isOwnFolder(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder would pass it; isSymLink() is what tells the
    // two apart. The effective user is compared because new files belong to that one.
    return info.isDir() && !info.isSymLink() && info.ownerId() == ::geteuid();
}

// The document the reader holds now, or null when it has none; callers test for null before using
// it.
VaroUdl* lastDocument()
{
    return VaroUdlReader::instance()->lastReaderData();
}

// QUuid writes braces by default; URLs and JSON parameters here carry the bare form.
QString withoutBraces(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// A missing key, a value that is not a string and malformed text all end as a null id, which the
// callers treat as "not given".
QUuid uuidOf(const QJsonObject& data, const QString& key)
{
    return QUuid::fromString(data.value(key).toString().trimmed());
}

QDate dateOf(const QJsonObject& data, const QString& key)
{
    // The first ten characters are the date, so a time after it does not matter:
    // "2001-02-03T04:05:06" is read as "2001-02-03". A missing or malformed value gives an invalid
    // date.
    return QDate::fromString(data.value(key).toString().trimmed().left(10), Qt::ISODate);
}

QString dateText(const QDate& date)
{
    // An invalid date gives an empty string, so callers that add a label around the date test
    // isValid() first.
    return date.toString(displayDateFormat);
}

// Joins optional parts without stray separators: "A", "" and "C" with a space give "A C", not "A
// C".
void appendPart(QString* text, const QString& part, const QString& separator)
{
    if (part.isEmpty())
        return;
    // The separator goes in front of a part, and only once there is text before it, so the result
    // neither starts nor ends with one.
    if (!text->isEmpty())
        text->append(separator);
    text->append(part);
}

// "ИВАНОВ" prints as "Иванов".
QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

QJsonObject templateItem(const QString& typeKey, int templateType, int finger, int quality,
                         const QByteArray& templ)
{
    // Template bytes travel as Base64 because a JSON string cannot hold arbitrary bytes.
    return QJsonObject{{typeKey, templateType},
                       {QStringLiteral("num_finger"), finger},
                       {QStringLiteral("template_source_id"), workstationTemplateSource},
                       {QStringLiteral("quality"), quality},
                       {QStringLiteral("template"), QString::fromLatin1(templ.toBase64())}};
}
} // namespace

// The request object is a child of this one, so both end together. Its activity and wait text are
// not copied into members: the getters ask it directly and its signals are passed on as this
// object's own.
GuestMemoVezudedeObject::GuestMemoVezudedeObject(QObject* parent)
    : QObject(parent)
    , m_request(new ApiLatestRequest(this))
{
    connect(m_request, &ApiLatestRequest::finished, this, &GuestMemoVezudedeObject::onReplyFinished);
    connect(m_request, &ApiLatestRequest::activeChanged, this, &GuestMemoVezudedeObject::busyChanged);
    connect(m_request, &ApiLatestRequest::waitTextChanged, this, &GuestMemoVezudedeObject::waitTextChanged);
}

bool GuestMemoVezudedeObject::isBusy() const
{
    return m_request->isActive();
}

QString GuestMemoVezudedeObject::waitText() const
{
    return m_request->waitText();
}

bool GuestMemoVezudedeObject::isSaving() const
{
    // Steps other than Fill belong to a save: sending it, and reading the memo back to learn its
    // outcome. An active load does not count, so a new scan may replace it.
    return m_request->isActive() && m_step != Step::Fill;
}

// Returns true when the caller has to stop; the guard has then already been told why through
// error().
bool GuestMemoVezudedeObject::refuseWhileSaving()
{
    if (!isSaving())
        return false;
    emit error(tr("Дождитесь ответа сервера приложений на сохранение служебной записки"));
    return true;
}

// The photo file is a child object and would otherwise be deleted by the QObject base, after the
// folder member is gone. The explicit call keeps file before folder.
GuestMemoVezudedeObject::~GuestMemoVezudedeObject()
{
    forgetDocumentPhoto();
}

void GuestMemoVezudedeObject::forgetDocumentPhoto()
{
    // Worked out while the file object still exists, since its name is needed. It separates the
    // document's own photo from one given by the server, whose address has to survive this call.
    const bool isShown = m_photoFile && m_photoUrl == QUrl::fromLocalFile(m_photoFile->fileName());
    // Whatever another account has put at the folder's path since is not ours to remove.
    if (m_photoDir && m_photoDir->isValid() && !isOwnFolder(m_photoDir->path())) {
        // With automatic removal off, destroying the objects below leaves whatever now lies at
        // that path untouched.
        m_photoDir->setAutoRemove(false);
        if (m_photoFile)
            m_photoFile->setAutoRemove(false);
    }
    // The photo file goes before its folder.
    delete m_photoFile;
    // The null pointer makes a repeated call harmless: clearData() and takeDocumentPhoto() both
    // come here during one document load.
    m_photoFile = nullptr;
    m_photoDir.reset();
    // The address is emptied only if it pointed to the file just deleted, so the scene does not
    // keep a dead path.
    if (isShown)
        setPhotoUrl(QUrl());
}

// --- Properties ---------------------------------------------------------------------------------------

void GuestMemoVezudedeObject::setState(GuestMemoState state)
{
    // MemoLoadedState also follows a failed load or a bad document; isErrorMemo is what then keeps
    // saveMemo() from going on.
    varo::setProperty(this, m_state, state, &GuestMemoVezudedeObject::stateChanged);
}

void GuestMemoVezudedeObject::setIsErrorMemo(bool isErrorMemo)
{
    varo::setProperty(this, m_isErrorMemo, isErrorMemo, &GuestMemoVezudedeObject::isErrorMemoChanged);
}

void GuestMemoVezudedeObject::setMemoTitle(const QString& memoTitle)
{
    varo::setProperty(this, m_memoTitle, memoTitle, &GuestMemoVezudedeObject::memoTitleChanged);
}

void GuestMemoVezudedeObject::setMemoWarning(const QString& memoWarning)
{
    varo::setProperty(this, m_memoWarning, memoWarning, &GuestMemoVezudedeObject::memoWarningChanged);
}

void GuestMemoVezudedeObject::setMemoError(const QString& memoError)
{
    varo::setProperty(this, m_memoError, memoError, &GuestMemoVezudedeObject::memoErrorChanged);
}

void GuestMemoVezudedeObject::setClientFio(const QString& clientFio)
{
    varo::setProperty(this, m_clientFio, clientFio, &GuestMemoVezudedeObject::clientFioChanged);
}

void GuestMemoVezudedeObject::setDocument(const QString& document)
{
    varo::setProperty(this, m_document, document, &GuestMemoVezudedeObject::documentChanged);
}

void GuestMemoVezudedeObject::setVisitPurposeId(const QUuid& visitPurposeId)
{
    varo::setProperty(this, m_visitPurposeId, visitPurposeId,
                      &GuestMemoVezudedeObject::visitPurposeIdChanged);
}

void GuestMemoVezudedeObject::setVisitPurpose(const QString& visitPurpose)
{
    varo::setProperty(this, m_visitPurpose, visitPurpose, &GuestMemoVezudedeObject::visitPurposeChanged);
}

void GuestMemoVezudedeObject::setClientResponsibleId(const QUuid& clientResponsibleId)
{
    varo::setProperty(this, m_clientResponsibleId, clientResponsibleId,
                      &GuestMemoVezudedeObject::clientResponsibleIdChanged);
}

void GuestMemoVezudedeObject::setClientResponsible(const QString& clientResponsible)
{
    varo::setProperty(this, m_clientResponsible, clientResponsible,
                      &GuestMemoVezudedeObject::clientResponsibleChanged);
}

void GuestMemoVezudedeObject::setClientResponsinbleHasPhoto(bool clientResponsinbleHasPhoto)
{
    varo::setProperty(this, m_clientResponsinbleHasPhoto, clientResponsinbleHasPhoto,
                      &GuestMemoVezudedeObject::clientResponsinbleHasPhotoChanged);
}

void GuestMemoVezudedeObject::setClientResponsinblePhoto(const QUrl& clientResponsinblePhoto)
{
    if (m_clientResponsinblePhoto == clientResponsinblePhoto)
        return;
    m_clientResponsinblePhoto = clientResponsinblePhoto;
    // The flag follows the address and is set before the signal, so a handler of
    // clientResponsinblePhotoChanged sees both in agreement.
    setClientResponsinbleHasPhoto(!clientResponsinblePhoto.isEmpty());
    emit clientResponsinblePhotoChanged();
}

void GuestMemoVezudedeObject::setMemoClientId(const QUuid& memoClientId)
{
    // hasMemoClient is derived here from the id: a null id means no client. Setting the flag
    // elsewhere would let the two drift apart.
    if (varo::setProperty(this, m_memoClientId, memoClientId, &GuestMemoVezudedeObject::memoClientIdChanged))
        setHasMemoClient(!memoClientId.isNull());
}

void GuestMemoVezudedeObject::setHasMemoClient(bool hasMemoClient)
{
    varo::setProperty(this, m_hasMemoClient, hasMemoClient, &GuestMemoVezudedeObject::hasMemoClientChanged);
}

void GuestMemoVezudedeObject::setPhotoUrl(const QUrl& photoUrl)
{
    // Without this test, setting the same address again would signal a change and have the scene
    // load the picture anew.
    if (m_photoUrl == photoUrl)
        return;
    m_photoUrl = photoUrl;
    // hasPhoto is brought in line before photoUrlChanged, so handlers do not meet a new address
    // with the old flag.
    setHasPhoto(!photoUrl.isEmpty());
    emit photoUrlChanged();
}

void GuestMemoVezudedeObject::setHasPhoto(bool hasPhoto)
{
    varo::setProperty(this, m_hasPhoto, hasPhoto, &GuestMemoVezudedeObject::hasPhotoChanged);
}

void GuestMemoVezudedeObject::setCanCreateTemplate(bool canCreateTemplate)
{
    varo::setProperty(this, m_canCreateTemplate, canCreateTemplate,
                      &GuestMemoVezudedeObject::canCreateTemplateChanged);
}

void GuestMemoVezudedeObject::setCanCreateTemporaryCard(bool canCreateTemporaryCard)
{
    varo::setProperty(this, m_canCreateTemporaryCard, canCreateTemporaryCard,
                      &GuestMemoVezudedeObject::canCreateTemporaryCardChanged);
}

void GuestMemoVezudedeObject::setCanCreateConstantCard(bool canCreateConstantCard)
{
    varo::setProperty(this, m_canCreateConstantCard, canCreateConstantCard,
                      &GuestMemoVezudedeObject::canCreateConstantCardChanged);
}

void GuestMemoVezudedeObject::setCanExtendClient(bool canExtendClient)
{
    varo::setProperty(this, m_canExtendClient, canExtendClient,
                      &GuestMemoVezudedeObject::canExtendClientChanged);
}

void GuestMemoVezudedeObject::setHasPrivateDataConsent(bool hasPrivateDataConsent)
{
    varo::setProperty(this, m_hasPrivateDataConsent, hasPrivateDataConsent,
                      &GuestMemoVezudedeObject::hasPrivateDataConsentChanged);
}

void GuestMemoVezudedeObject::setHasBiometricDataConsent(bool hasBiometricDataConsent)
{
    if (m_hasBiometricDataConsent == hasBiometricDataConsent)
        return;
    // The implication runs one way: withdrawing the biometric consent leaves the personal data
    // consent as it is. The personal flag is raised before the signal, so a handler sees the pair
    // complete.
    m_hasBiometricDataConsent = hasBiometricDataConsent;
    // A biometric consent covers the personal data too.
    if (hasBiometricDataConsent)
        setHasPrivateDataConsent(true);
    emit hasBiometricDataConsentChanged();
}

void GuestMemoVezudedeObject::setTemporaryCardUid(const QString& temporaryCardUid)
{
    if (m_temporaryCardUid == temporaryCardUid)
        return;
    // Stored before the other setter runs. With constant card "B" held, setting temporary card "A"
    // empties "B" first and then signals "A". The inner call gets an empty uid and so does not
    // call back, which ends the mutual recursion.
    m_temporaryCardUid = temporaryCardUid;
    // One card per save: a temporary card or the visitor's own.
    if (!temporaryCardUid.isEmpty())
        setConstantCardUid(QString());
    emit temporaryCardUidChanged();
}

void GuestMemoVezudedeObject::setConstantCardUid(const QString& constantCardUid)
{
    if (m_constantCardUid == constantCardUid)
        return;
    m_constantCardUid = constantCardUid;
    // The mirror of setTemporaryCardUid(): only a non-empty uid drives the other card out, so
    // emptying this one leaves the other alone.
    if (!constantCardUid.isEmpty())
        setTemporaryCardUid(QString());
    emit constantCardUidChanged();
}

void GuestMemoVezudedeObject::setIsPrivateDataConsentHandWrited(bool isPrivateDataConsentHandWrited)
{
    varo::setProperty(this, m_isPrivateDataConsentHandWrited, isPrivateDataConsentHandWrited,
                      &GuestMemoVezudedeObject::isPrivateDataConsentHandWritedChanged);
}

void GuestMemoVezudedeObject::setIsPrivateDataConsentPrinted(bool isPrivateDataConsentPrinted)
{
    varo::setProperty(this, m_isPrivateDataConsentPrinted, isPrivateDataConsentPrinted,
                      &GuestMemoVezudedeObject::isPrivateDataConsentPrintedChanged);
}

void GuestMemoVezudedeObject::setIsBiometricDataConsentPrinted(bool isBiometricDataConsentPrinted)
{
    varo::setProperty(this, m_isBiometricDataConsentPrinted, isBiometricDataConsentPrinted,
                      &GuestMemoVezudedeObject::isBiometricDataConsentPrintedChanged);
}

void GuestMemoVezudedeObject::setIsBiometricDataConsentHandWrited(bool isBiometricDataConsentHandWrited)
{
    varo::setProperty(this, m_isBiometricDataConsentHandWrited, isBiometricDataConsentHandWrited,
                      &GuestMemoVezudedeObject::isBiometricDataConsentHandWritedChanged);
}

void GuestMemoVezudedeObject::setIsNeedOnlyExtend(bool isNeedOnlyExtend)
{
    if (m_isNeedOnlyExtend == isNeedOnlyExtend)
        return;
    // Both modes may be off, which is the ordinary save that needs a card or templates. As with
    // the cards, the inner call passes false and therefore does not come back here.
    m_isNeedOnlyExtend = isNeedOnlyExtend;
    // A save either extends the pass or records the visitor, never both.
    if (isNeedOnlyExtend)
        setIsNeedOnlySaveClient(false);
    emit isNeedOnlyExtendChanged();
}

void GuestMemoVezudedeObject::setIsNeedOnlySaveClient(bool isNeedOnlySaveClient)
{
    if (m_isNeedOnlySaveClient == isNeedOnlySaveClient)
        return;
    m_isNeedOnlySaveClient = isNeedOnlySaveClient;
    if (isNeedOnlySaveClient)
        setIsNeedOnlyExtend(false);
    emit isNeedOnlySaveClientChanged();
}

void GuestMemoVezudedeObject::setQmlApplicationObject(VezudedeQmlApp* application)
{
    // May stay unset: its users test it. Without it requests carry no building or workstation id,
    // and a QR code typed under the wrong layout is not recoded.
    m_qmlApplicationObject = application;
}

void GuestMemoVezudedeObject::setMainQmlUrl(const QUrl& mainQmlUrl)
{
    // Used by printFormsFile(), which looks for forms beside the main scene when this is a local
    // file.
    m_mainQmlUrl = mainQmlUrl;
}

// --- Clearing and loading -----------------------------------------------------------------------------

void GuestMemoVezudedeObject::clearData()
{
    // The memo being saved stays until the server's answer was taken and shown.
    if (isSaving()) {
        qInfo() << "memo not cleared: its save awaits the server";
        return;
    }
    // Card uids, the save mode and the consent print flags are not touched here, so they outlive
    // the loading of another memo; clear() resets those too.
    setState(NotFilledState);
    setMemoTitle(tr("Служебная записка не загружена"));
    setIsErrorMemo(false);
    setMemoError(QString());
    setMemoWarning(QString());
    // Both calls are needed: forgetDocumentPhoto() empties the address only for the document's own
    // file, and the next line also drops a photo from the server.
    forgetDocumentPhoto();
    setPhotoUrl(QUrl());
    setClientFio(QString());
    setDocument(QString());
    setClientResponsible(QString());
    setVisitPurpose(QString());
    setClientResponsibleId(QUuid());
    setVisitPurposeId(QUuid());
    setCanCreateTemplate(false);
    setHasPrivateDataConsent(false);
    setHasBiometricDataConsent(false);
    setClientResponsinblePhoto(QUrl());
}

void GuestMemoVezudedeObject::clear()
{
    // Tested here as well as in clearData(): a refusal there returns only from that method, and
    // the card uids and flags below would still be reset under the running save.
    if (isSaving()) {
        qInfo() << "memo not cleared: its save awaits the server";
        return;
    }
    clearData();
    setIsNeedOnlyExtend(false);
    setIsNeedOnlySaveClient(false);
    setIsPrivateDataConsentHandWrited(false);
    setIsBiometricDataConsentPrinted(false);
    setIsPrivateDataConsentPrinted(false);
    setIsBiometricDataConsentHandWrited(false);
    setTemporaryCardUid(QString());
    setConstantCardUid(QString());
}

void GuestMemoVezudedeObject::startLoad()
{
    // The doubt about an unanswered save belongs to the memo being left. If it were kept, the
    // first save of the new memo would start by reading back, although none of its own saves is
    // open.
    m_isSaveUnsettled = false;
    // Empty pass data means that no pass is known for the new memo yet, so a pass_issued_at found
    // after an unanswered save will count as new.
    m_issuedMemoId.clear();
    m_issuedAt.clear();
    clearData();
    // Has to follow clearData(), which sets NotFilledState. saveMemo() refuses in this state until
    // the answer is in.
    setState(LoadMemoInfoState);
    setMemoTitle(tr("Заполнение служебной записки"));
}

// Empty parts leave no gap: surname "A", no name, patronymic "C" and birth date text "D" give "A C
// D д.р.".
QString GuestMemoVezudedeObject::visitorText(const QString& surname, const QString& name,
                                             const QString& patromic, bool hasBirthDate,
                                             const QString& birthDateText)
{
    QString text;
    appendPart(&text, surname, QStringLiteral(" "));
    appendPart(&text, name, QStringLiteral(" "));
    appendPart(&text, patromic, QStringLiteral(" "));
    if (hasBirthDate)
        appendPart(&text, birthDateText + tr(" д.р."), QStringLiteral(" "));
    return text;
}

QString GuestMemoVezudedeObject::documentText(const QString& typeName, const QString& series,
                                              const QString& number, const QDate& expiry,
                                              const QString& authority, const QDate& issueDate,
                                              const QString& departmentCode)
{
    // Without a number the whole text is empty, whatever else is known; fillLastFromUdl() takes
    // that as an incorrect document.
    if (number.isEmpty())
        return QString();
    QString text = typeName;
    // Type "T", series "12" and number "345" give "T 12 № 345"; without a series it is "T №345".
    // The second text has %2 alone, which works because arg() fills the lowest marker present.
    if (!series.isEmpty())
        text += tr(" %1 № %2").arg(series, number);
    else
        text += tr(" №%2").arg(number);
    if (expiry.isValid())
        text += tr(", дата окончания действия: %1").arg(dateText(expiry));
    // The issue block needs a date or an authority to appear. A department code alone is not
    // shown, since it is added inside this block.
    if (issueDate.isValid() || !authority.isEmpty()) {
        text += tr("\nВыдан:");
        if (!authority.isEmpty())
            text += QLatin1Char(' ') + authority;
        if (issueDate.isValid())
            text += tr("\nДата выдачи: ") + dateText(issueDate);
        if (!departmentCode.isEmpty())
            text += tr("\nКод подразделения: %1").arg(departmentCode);
    }
    return text;
}

void GuestMemoVezudedeObject::fillLastFromUdl()
{
    const VaroUdl* udl = lastDocument();
    // The document is tested first, so with nothing scanned the call ends silently and no "wait
    // for the server" text is shown.
    if (!udl || refuseWhileSaving())
        return;
    // From here on this flag decides the fill query, the save parameters, whether the server's
    // answer may replace the shown name and document, and whether consent forms can be printed.
    m_fromDocument = true;
    startLoad();
    // Comes after startLoad(), which empties these fields. evaluate() does not overwrite them for
    // a scanned document.
    setClientFio(visitorText(udl->surname(), udl->name(), udl->patromic(), udl->birthDate().isValid(),
                             dateText(udl->birthDate())));
    setDocument(documentText(VaroUdl::docTypeToString(udl->docType()), udl->docSer(), udl->docNum(),
                             udl->docExp(), udl->nameVp(), udl->docDate(), udl->docPodr()));
    // No request is sent for such a document. The state still ends as loaded so that the error is
    // shown, and isErrorMemo stops a save.
    if (m_clientFio.isEmpty() || m_document.isEmpty()) {
        setIsErrorMemo(true);
        setMemoError(tr("Некорректный документ!"));
        setState(MemoLoadedState);
        return;
    }
    setIsErrorMemo(false);
    takeDocumentPhoto(*udl);
    sendFillRequest();
}

void GuestMemoVezudedeObject::takeDocumentPhoto(const VaroUdl& udl)
{
    // A folder of its own for each document: the last visitor's photo is never shown under this one's
    // address, and a cleaner of temporary files that took the last folder does not matter.
    forgetDocumentPhoto();
    const QImage photo = udl.photo();
    // A document without a photo is normal: the address is emptied and loading goes on.
    if (photo.isNull()) {
        setPhotoUrl(QUrl());
        return;
    }
    m_photoDir = VisitorDataFolder::makeFolder(QStringLiteral("photo"));
    // QTemporaryFile replaces XXXXXX with a unique part and keeps the .bmp ending. Without a valid
    // folder the name is only a placeholder: the test below stops at the folder and does not open
    // the file.
    auto* file = new QTemporaryFile(m_photoDir->isValid()
                                        ? m_photoDir->filePath(QStringLiteral("varoUdlPhotoXXXXXX.bmp"))
                                        : QStringLiteral("/nonexistent/varoUdlPhotoXXXXXX.bmp"),
                                    this);
    // A missing photo does not stop the load: the failure is logged, the address stays empty and
    // fillLastFromUdl() goes on to its request.
    if (!m_photoDir->isValid() || !file->open()) {
        qCritical().noquote() << tr("Ошибка при создании временного файла для сохранения фотографии: %1")
                                     .arg(m_photoDir->isValid() ? file->errorString()
                                                                : m_photoDir->errorString());
        delete file;
        setPhotoUrl(QUrl());
        return;
    }
    // Becomes a member only once open, so forgetDocumentPhoto() does not meet a half-made file.
    m_photoFile = file;
    photo.save(file, "BMP");
    // The file object stays open for as long as the photo is shown. Without the flush a reader of
    // the address could find the picture's last part still in the buffer.
    file->flush();
    setPhotoUrl(QUrl::fromLocalFile(file->fileName()));
}

void GuestMemoVezudedeObject::fillByMemoId(const QUuid& memoId)
{
    if (refuseWhileSaving())
        return;
    // Cleared before the request is built, since createFillUrl() picks its parameters by it.
    m_fromDocument = false;
    startLoad();
    // Kept beyond the load: saveParams() sends the same id back when the memo is saved.
    m_loadedMemoId = memoId;
    sendFillRequest();
}

void GuestMemoVezudedeObject::fillByQrCode(const QString& qrCode)
{
    if (refuseWhileSaving())
        return;
    // The code is expected to hold a JSON object with the memo's id under "id". The same variable
    // takes the result of the second attempt below.
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(qrCode.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        const QString message = tr("Ошибка при разборе qr-кода %1, позиция %2, qr-code: %3")
                                    .arg(parseError.errorString())
                                    .arg(parseError.offset)
                                    .arg(qrCode);
        qWarning().noquote() << message;
        qCritical().noquote() << qrCode;
        if (m_qmlApplicationObject) {
            // A scanner typing under the Cyrillic keyboard layout: read it back as Latin.
            const QString recoded = m_qmlApplicationObject->parseLatinQrCode(qrCode);
            // On success the document is replaced and the common path below goes on with it. On
            // failure the error is reported, and the empty document then leads to the "incorrect
            // QR code" ending as well.
            document = QJsonDocument::fromJson(recoded.toUtf8(), &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                const QString recodedMessage = tr("Ошибка при разборе qr-кода %1, позиция %2, qr-code: %3")
                                                   .arg(parseError.errorString())
                                                   .arg(parseError.offset)
                                                   .arg(qrCode);
                qWarning().noquote() << recodedMessage;
                qCritical().noquote() << recoded;
                emit error(recodedMessage);
            }
        }
    }
    // Unreadable JSON, JSON that is not an object, a missing id and a malformed id all give a null
    // id here, so one test covers them.
    const QUuid memoId =
        QUuid::fromString(document.object().value(QStringLiteral("id")).toString().trimmed());
    if (!memoId.isNull()) {
        fillByMemoId(memoId);
        return;
    }
    // No load has started, so the fields of an earlier memo stay in place; isErrorMemo keeps them
    // from being saved under the failed scan.
    setIsErrorMemo(true);
    setMemoError(tr("Некорректный qr код"));
    setState(MemoLoadedState);
}

QUrl GuestMemoVezudedeObject::createFillUrl() const
{
    QUrlQuery query;
    // The building narrows the request only when it is known; otherwise the parameter is left out
    // rather than sent empty.
    if (m_qmlApplicationObject && !m_qmlApplicationObject->currentBuildingId().isNull())
        query.addQueryItem(QStringLiteral("building_id"),
                           withoutBraces(m_qmlApplicationObject->currentBuildingId()));
    // A scanned document is looked up by what was read from it, a chosen memo by its id. The two
    // sets of parameters are not mixed.
    if (m_fromDocument) {
        if (const VaroUdl* udl = lastDocument()) {
            const QList<QPair<QString, QString>> texts = {{QStringLiteral("doc_ser"), udl->docSer()},
                                                          {QStringLiteral("doc_num"), udl->docNum()},
                                                          {QStringLiteral("surname"), udl->surname()},
                                                          {QStringLiteral("name"), udl->name()},
                                                          {QStringLiteral("patromic"), udl->patromic()}};
            // Fields the reader could not supply are skipped, so the server does not receive them
            // as empty search values.
            for (const auto& item : texts) {
                if (!item.second.isEmpty())
                    query.addQueryItem(item.first, item.second);
            }
            // ISO order here, unlike the day-first text shown to the guard.
            if (udl->birthDate().isValid())
                query.addQueryItem(QStringLiteral("birthdate"), udl->birthDate().toString(isoDateFormat));
        }
    } else if (!m_loadedMemoId.isNull()) {
        query.addQueryItem(QStringLiteral("memo_id"), withoutBraces(m_loadedMemoId));
    }
    return VaroBaseApiObject::createApiUrl(QStringLiteral("guest_memo_detail"), query);
}

QUrl GuestMemoVezudedeObject::createSaveUrl() const
{
    // No query: what is saved travels in the body built by saveParams().
    return VaroBaseApiObject::createApiUrl(QStringLiteral("save_guest_memo"), QUrlQuery());
}

void GuestMemoVezudedeObject::sendFillRequest()
{
    // Both are set before the request goes out: isSaving() reads m_step as soon as the request is
    // active, and onReplyFinished() sorts the answer by them.
    m_isSaveRequest = false;
    m_step = Step::Fill;
    // The memo is read back by the same URL after a save without an answer, whatever was scanned since.
    m_fillUrl = createFillUrl();
    // An earlier request still under way is left to finish; its reply is no longer the current one.
    m_request->get(m_fillUrl);
}

// --- Replies ------------------------------------------------------------------------------------------

void GuestMemoVezudedeObject::report(const QString& text)
{
    // A failed save goes out as a signal and leaves the memo usable for another try; a failed load
    // marks the memo itself as wrong.
    if (m_isSaveRequest) {
        emit saved(false, text);
        return;
    }
    setIsErrorMemo(true);
    setMemoError(text);
}

void GuestMemoVezudedeObject::onReplyFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    // Sorted out first: during these reads m_isSaveRequest is still true, and the memo's data
    // would otherwise be taken for the answer to a save.
    if (m_step == Step::Settle || m_step == Step::SettleThenSave) {
        onSettleRead(reply);
        return;
    }
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    // Only a save leaves a doubt, since the server may have acted without its answer arriving. An
    // unanswered load changes nothing and goes on as an ordinary error.
    if (m_isSaveRequest && reader.isUnanswered()) {
        qWarning().noquote() << "save_guest_memo unanswered:" << reader.message()
                             << "- reading the memo to learn whether the pass was issued";
        // Set before the read, so that it holds if the read fails too: the next saveMemo() then
        // asks first and can keep its request id.
        m_isSaveUnsettled = true;
        m_step = Step::Settle;
        // If the read cannot even be sent, no answer will come to end the saving state, so it is
        // ended here. Otherwise the state stays MemoSavingState until onSettleRead().
        if (!m_request->get(m_fillUrl)) {
            setState(MemoLoadedState);
            emit saved(false, unknownOutcomeText());
        }
        return;
    }
    // An answer settles the save even when it is an error: the next try gets a new request id and
    // goes out without a read first.
    if (m_isSaveRequest)
        m_isSaveUnsettled = false;

    // Set before the outcome is reported, so a handler of saved(false) finds a state from which
    // saveMemo() can be called again.
    setState(MemoLoadedState);
    // A failed save leaves the memo on show as it was; the failure goes to saved().
    if (!m_isSaveRequest) {
        setIsErrorMemo(false);
        setMemoError(QString());
        setMemoWarning(QString());
    }

    // Card numbers are masked before the server's text reaches the log; the guard gets errorText()
    // instead.
    if (reader.isError()) {
        qWarning().noquote() << (m_isSaveRequest ? "save_guest_memo" : "guest_memo_detail")
                             << "failed:" << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        report(reader.errorText());
        return;
    }
    // For a save this is the first place the old texts are dropped. It must precede evaluate(),
    // which may set an error or a warning of its own.
    setIsErrorMemo(false);
    setMemoError(QString());
    setMemoWarning(QString());
    setState(MemoLoadedState);
    // The answer's memo is read before saved(true): what a handler of saved() opens (the checkpoint for the
    // visitor) needs the client id the save returned.
    evaluate(reader.payload().toObject());
    // A load has no such signal: its end shows in the state and the memo's properties.
    if (m_isSaveRequest)
        emit saved(true, QString());
}

// Used when the read after an unanswered save could not be sent or failed. m_isSaveUnsettled stays
// set in both cases, and that makes the promise in this text hold for the same memo.
QString GuestMemoVezudedeObject::unknownOutcomeText()
{
    return tr("Сервер приложений не ответил вовремя, и узнать, выдан ли пропуск, не удалось.\nПрежде чем "
              "сохранять ещё раз, посмотрите в списке служебных записок, выдан ли пропуск: повторное "
              "сохранение сначала спросит сервер и второй пропуск не выдаст.");
}

void GuestMemoVezudedeObject::onSettleRead(QNetworkReply* reply)
{
    // Taken before m_step is overwritten: it tells a retry, which still has its save to send, from
    // the read that directly follows an unanswered save.
    const bool thenSave = m_step == Step::SettleThenSave;
    // Leaves the settle steps, so the next answer is not taken for another read. Save rather than
    // Fill, because this is still part of a save.
    m_step = Step::Save;
    const ApiReplyReader reader = ApiReplyReader::fromReply(reply);
    const QJsonObject data = reader.payload().toObject();
    const QString issuedAt = data.value(QStringLiteral("pass_issued_at")).toString();
    const QString memoId = data.value(QStringLiteral("memo_id")).toString();
    // The doubt remains, so m_isSaveUnsettled is not cleared. A retry's save is not sent either:
    // without this answer a pass might already exist.
    if (reader.isError()) {
        qWarning().noquote() << "memo could not be read back after an unanswered save:"
                             << LogText::maskedCards(reader.message())
                             << LogText::maskedCards(reader.description());
        setState(MemoLoadedState);
        emit saved(false, unknownOutcomeText());
        return;
    }
    // A pass issued since the memo was shown: this save's, or the same one's answered late.
    const bool isIssued =
        !issuedAt.isEmpty() && (issuedAt != m_issuedAtBefore || memoId != m_issuedMemoIdBefore);
    // With no pass before the save, an empty pass_issued_at now means not issued, and the retry
    // goes out. An unchanged time "T1" for the same memo is not issued either; "T2" instead of
    // "T1", or another memo id, is issued and the second save is dropped.
    if (!isIssued && thenSave) {
        sendSave();
        return;
    }
    m_isSaveRequest = true;
    setState(MemoLoadedState);
    setIsErrorMemo(false);
    setMemoError(QString());
    setMemoWarning(QString());
    if (isIssued) {
        qInfo().noquote() << "memo read back: the pass was issued";
        // The outcome is known, so a later save is a new one with its own request id.
        m_isSaveUnsettled = false;
        evaluate(data);
        emit saved(true, QString());
        return;
    }
    // m_isSaveUnsettled deliberately stays set: the first save may still reach the server. The
    // next try therefore reads again, and with the same parameters it repeats the request id.
    qWarning().noquote() << "memo read back: no pass issued by the unanswered save";
    evaluate(data);
    emit saved(false, tr("Сервер приложений не ответил вовремя, и пропуск не выдан.\nСохраните ещё раз: "
                         "сервер не выдаст второй пропуск, даже если первое сохранение дойдёт позже."));
}

void GuestMemoVezudedeObject::evaluate(const QJsonObject& data)
{
    // A key that is missing or holds no string gives an empty text, which the helpers below leave
    // out.
    const auto text = [&data](const char* key) {
        return data.value(QLatin1String(key)).toString();
    };

    // For a scanned document the texts taken from it stay; only a memo loaded by id takes the name
    // and document from the answer.
    if (!m_fromDocument) {
        const QString birthdate = text("birthdate");
        setClientFio(visitorText(text("surname"), text("name"), text("patromic"), !birthdate.isEmpty(),
                                 dateText(dateOf(data, QStringLiteral("birthdate")))));
        setDocument(documentText(
            VaroUdl::docTypeToString(VaroUdl::UdlBaseType(data.value(QLatin1String("doc_type_id")).toInt())),
            text("doc_ser"), text("doc_num"), dateOf(data, QStringLiteral("doc_exp")), text("name_vp"),
            dateOf(data, QStringLiteral("doc_date")), text("doc_podr")));
    }

    // The pass data as the server last gave it. saveMemo() copies it as the "before" side of the
    // comparison in onSettleRead().
    m_issuedMemoId = text("memo_id");
    m_issuedAt = text("pass_issued_at");
    const bool isClientFound = data.value(QLatin1String("is_client_finded")).toBool();
    const bool isMemoFound = data.value(QLatin1String("is_guest_memo_finded")).toBool();
    const bool isCardInHand = data.value(QLatin1String("is_temporary_card_in_hand")).toBool();
    const QDate clientDateEnd = dateOf(data, QStringLiteral("client_date_end"));

    // Without an approved memo the guard has to choose both, as saveMemo() refuses while either id
    // is null. Emptying them keeps an earlier choice from passing for the server's.
    if (!isMemoFound) {
        setVisitPurposeId(QUuid());
        setClientResponsibleId(QUuid());
        setVisitPurpose(QString());
        setClientResponsible(QString());
    } else {
        setVisitPurposeId(uuidOf(data, QStringLiteral("guest_visit_purpose_id")));
        setClientResponsibleId(uuidOf(data, QStringLiteral("client_responsible_id")));
        setVisitPurpose(text("guest_visit_purpose"));
        // The name parts share a line; department and post follow on their own lines, and missing
        // ones leave no blank line.
        QString responsible;
        appendPart(&responsible, text("responsible_surname"), QStringLiteral(" "));
        appendPart(&responsible, text("responsible_name"), QStringLiteral(" "));
        appendPart(&responsible, text("responsible_patromic"), QStringLiteral(" "));
        appendPart(&responsible, text("staff_department_name"), QStringLiteral("\n"));
        appendPart(&responsible, text("staff_post_name"), QStringLiteral("\n"));
        setClientResponsible(responsible);
    }

    setMemoClientId(uuidOf(data, QStringLiteral("memo_client_id")));
    // Photos only from the application server itself: resourceUrl() drops any other address.
    const QUrl photo = ApiHttpClient::resourceUrl(text("photo"));
    // An empty address is not applied, so the photo read from the document stays when the server
    // has none.
    if (!photo.isEmpty())
        setPhotoUrl(photo);
    const QUrl responsiblePhoto = ApiHttpClient::resourceUrl(text("responsible_photo"));
    if (!responsiblePhoto.isEmpty())
        setClientResponsinblePhoto(responsiblePhoto);

    // A permission absent from the answer reads as false, so what the server does not mention is
    // not offered.
    setCanCreateTemporaryCard(data.value(QLatin1String("can_create_temporary_card")).toBool());
    setCanCreateTemplate(data.value(QLatin1String("can_create_template")).toBool());
    setCanCreateConstantCard(data.value(QLatin1String("can_create_constant_card")).toBool());
    setCanExtendClient(data.value(QLatin1String("can_extend_client")).toBool());
    // Personal before biometric: on a load both start cleared, and a biometric consent turning
    // true then raises the personal one even if the answer gave it as false.
    setHasPrivateDataConsent(data.value(QLatin1String("has_private_data_consent")).toBool());
    setHasBiometricDataConsent(data.value(QLatin1String("has_biometric_data_consent")).toBool());

    if (!isMemoFound) {
        setMemoTitle(tr("Внимание! Клиент не найден в списке утвержденных посетителей.\nЧтобы выдать пропуск "
                        "нужно выбрать ответственное лицо и указать цель визита."));
    } else {
        QString title = tr("Клиент найден в списке утвержденных посетителей. Служебная записка №%1 от %2.")
                            .arg(text("note_num"), dateText(dateOf(data, QStringLiteral("note_date"))));
        // The permission line is left out while a temporary card is in hand, since the error set
        // below forbids the save.
        if (!isCardInHand)
            title += tr("\nВыдать пропуск разрешено");
        setMemoTitle(title);
    }

    // Goes before the note on an existing client. Setting isErrorMemo makes saveMemo() refuse, so
    // no second card is issued while the first is out.
    if (isCardInHand) {
        setIsErrorMemo(true);
        setMemoError(tr("Клиенту выдан временный пропуск"));
    } else if (isClientFound) {
        // Needs the consents and canCreateTemplate set above: existingClientNote() reads them from
        // the members, not from the answer.
        setMemoWarning(existingClientNote(data, clientDateEnd));
    }
}

QString GuestMemoVezudedeObject::existingClientNote(const QJsonObject& data, const QDate& clientDateEnd) const
{
    // The end date itself still counts as valid: a pass ending today is not expired, one that
    // ended yesterday is. A missing date is not treated as expired.
    QString note = clientDateEnd.isValid() && clientDateEnd < VaroClock::today()
                       ? tr("Найден существующий клиент с недействующим пропуском.\nПри выдачи временного "
                            "пропуска все остальные права клиента будут аннулированы.")
                       : tr("Найден существующий клиент.");
    const int cards = data.value(QLatin1String("client_cards_count")).toInt();
    const int templates = data.value(QLatin1String("client_templates_count")).toInt();
    // The line appears if either count is above zero, so it may show "0" for the other.
    if (templates > 0 || cards > 0) {
        note +=
            tr("\n У клиента зарегистрировано карт: %1, отпечатков пальцев: %2").arg(cards).arg(templates);
        if (templates > 0) {
            // One entry per listed finger, joined as "X: 2, Y: 1". An empty list adds no brackets,
            // even when the count above is positive.
            QStringList fingers;
            const QJsonArray items = data.value(QLatin1String("client_templates")).toArray();
            for (const QJsonValue& value : items) {
                const QJsonObject item = value.toObject();
                fingers.append(tr("%1: %2")
                                   .arg(item.value(QLatin1String("finger_name")).toString())
                                   .arg(item.value(QLatin1String("template_count")).toInt()));
            }
            if (!fingers.isEmpty())
                note += tr("\n(%1)").arg(fingers.join(QStringLiteral(", ")));
        }
    }
    // The wider consent is tested first because it covers the personal one; in the other order its
    // text would not be reached.
    if (m_hasBiometricDataConsent)
        note += tr("\nСогласие на обработку биометрических и персональных данных подписано");
    else if (m_hasPrivateDataConsent)
        note += tr("\nПодписано только согласие на обработку персональных данных");
    else
        note += tr("\nСогласие на обработку персональных данных не подписано");
    if (!m_canCreateTemplate)
        note += tr("\nЗарегистрировать новый отпечаток можно только в бюро пропусков!");
    return note;
}

// --- Saving -------------------------------------------------------------------------------------------

bool GuestMemoVezudedeObject::saveMemo(TemplateCreatorObject* templateObject)
{
    // A creator that has not finished counts as no templates, and saveParams() is then given null
    // instead of the object.
    const bool hasTemplates =
        templateObject && templateObject->state() == TemplateCreatorObject::TemplateCreatedState;
    QString refusal;
    // The first failing check gives the text. This one also stops a second save while one is out,
    // as the state is then MemoSavingState.
    if (m_state != MemoLoadedState)
        refusal = tr("Служебная записка еще не загружена!");
    else if (m_isErrorMemo)
        refusal = tr("Некорректные служебные записки нельзя сохранять");
    else if (m_visitPurposeId.isNull())
        refusal = tr("Не заполнена цель визита");
    else if (m_clientResponsibleId.isNull())
        refusal = tr("Не указан ответственный");
    else if (!hasTemplates && !m_isNeedOnlySaveClient && !m_isNeedOnlyExtend &&
             m_temporaryCardUid.isEmpty() && m_constantCardUid.isEmpty())
        refusal = tr("Не указан пропуск");
    else if (m_fromDocument && !lastDocument())
        refusal = tr("Нет информации о ранее считанном документе");
    // A refusal goes through error() and false, and nothing has changed yet. Once past this point
    // the outcome comes through saved().
    if (!refusal.isEmpty()) {
        emit error(refusal);
        return false;
    }

    setState(MemoSavingState);
    const QJsonObject params = saveParams(hasTemplates ? templateObject : nullptr);
    // The same save again after one without an answer keeps its request id: a server that took the first
    // one late answers the second with the first answer instead of issuing again.
    if (!m_isSaveUnsettled || params != m_saveParams || m_saveRequestId.isNull())
        m_saveRequestId = QUuid::createUuid();
    // Stored after the comparison above, which needs the previous save's parameters. sendSave()
    // uses this copy, so edits made while a read is out do not alter the save.
    m_saveParams = params;
    m_isSaveRequest = true;
    // Fixed before anything is sent. If the earlier read failed, these still describe the memo
    // before the first save, so a pass issued by that one is recognised as new.
    m_issuedMemoIdBefore = m_issuedMemoId;
    m_issuedAtBefore = m_issuedAt;
    if (m_isSaveUnsettled) {
        // The last save's outcome is unknown: the memo first, the save only if no pass was issued.
        m_step = Step::SettleThenSave;
        // On success the save itself waits for onSettleRead(). If the read cannot be sent, the
        // save goes out directly, with the repeated request id when its parameters are unchanged.
        if (m_request->get(m_fillUrl))
            return true;
    }
    sendSave();
    // True means the save was accepted, not that it succeeded, even if sendSave() could not send
    // it: that too has been reported by saved(false).
    return true;
}

// Reached directly from saveMemo() or later from onSettleRead(). It works from the stored request
// id and parameters, so both paths send the same request.
void GuestMemoVezudedeObject::sendSave()
{
    JsonRpcRequest request(QStringLiteral("save_guest_memo"), m_saveRequestId);
    request.setParams(m_saveParams);
    // Set again here because on the way through onSettleRead() the step was a read.
    m_step = Step::Save;
    m_isSaveRequest = true;
    // Nothing left the workstation, so no answer will end the saving state; it is ended here
    // before the failure is reported.
    if (!m_request->post(createSaveUrl(), request)) {
        setState(MemoLoadedState);
        emit saved(false, tr("Запрос не был отправлен"));
    }
}

QJsonObject GuestMemoVezudedeObject::saveParams(TemplateCreatorObject* templateObject) const
{
    QJsonObject params;
    if (m_qmlApplicationObject) {
        if (!m_qmlApplicationObject->currentBuildingId().isNull())
            params.insert(QStringLiteral("building_id"),
                          withoutBraces(m_qmlApplicationObject->currentBuildingId()));
        if (!m_qmlApplicationObject->clientId().isNull())
            params.insert(QStringLiteral("vezudede_id"), withoutBraces(m_qmlApplicationObject->clientId()));
    }
    // The save names its visitor the way the load did: by memo id, or by the document's fields.
    // saveMemo() has already refused when the document is gone.
    if (!m_fromDocument)
        params.insert(QStringLiteral("memo_id"), withoutBraces(m_loadedMemoId));
    else if (const VaroUdl* udl = lastDocument())
        udl->fillJson(&params);
    if (!m_clientResponsibleId.isNull())
        params.insert(QStringLiteral("client_responsible_id"), withoutBraces(m_clientResponsibleId));
    if (!m_visitPurposeId.isNull())
        params.insert(QStringLiteral("guest_visit_purpose_id"), withoutBraces(m_visitPurposeId));
    // The four consent flags go out even when false, unlike the card uids and save modes below,
    // which are present only when set.
    params.insert(QStringLiteral("biometric_data_consent_printed"), m_isBiometricDataConsentPrinted);
    params.insert(QStringLiteral("biometric_data_consent_hand_writed"), m_isBiometricDataConsentHandWrited);
    params.insert(QStringLiteral("private_data_consent_printed"), m_isPrivateDataConsentPrinted);
    params.insert(QStringLiteral("private_data_consent_hand_writed"), m_isPrivateDataConsentHandWrited);
    // Tells the server whether a "templates" list follows; the list is added under the same
    // condition.
    params.insert(QStringLiteral("need_save_template"), templateObject != nullptr);
    if (!m_temporaryCardUid.isEmpty())
        params.insert(QStringLiteral("temporary_card_uid"), m_temporaryCardUid);
    if (!m_constantCardUid.isEmpty())
        params.insert(QStringLiteral("constant_card_uid"), m_constantCardUid);
    if (m_isNeedOnlyExtend)
        params.insert(QStringLiteral("need_only_extend_client"), true);
    if (m_isNeedOnlySaveClient)
        params.insert(QStringLiteral("need_only_save_client"), true);
    if (templateObject) {
        // Of each finger the better take goes; equal qualities send the recheck.
        const bool firstIsBetter =
            templateObject->firstFingerQuality() > templateObject->firstFingerRecheckQuality();
        const bool secondIsBetter =
            templateObject->secondFingerQuality() > templateObject->secondFingerRecheckQuality();
        const int type = templateObject->templateType();
        // One flag picks both the quality and the bytes, so the number sent belongs to the
        // template sent. Qualities 80 and 70 send the first take with 80; 70 and 80 send the
        // recheck with 80.
        params.insert(QStringLiteral("templates"),
                      QJsonArray{templateItem(QStringLiteral("template_type_id"), type,
                                              int(templateObject->firstFingerType()),
                                              firstIsBetter ? templateObject->firstFingerQuality()
                                                            : templateObject->firstFingerRecheckQuality(),
                                              firstIsBetter ? templateObject->firstTemplate()
                                                            : templateObject->firstTemplateRecheck()),
                                 templateItem(QStringLiteral("template_type"), type,
                                              int(templateObject->secondFingerType()),
                                              secondIsBetter ? templateObject->secondFingerQuality()
                                                             : templateObject->secondFingerRecheckQuality(),
                                              secondIsBetter ? templateObject->secondTemplate()
                                                             : templateObject->secondTemplateRecheck())});
    }
    return params;
}

// --- Printing -----------------------------------------------------------------------------------------

bool GuestMemoVezudedeObject::printPrivateDataConsent()
{
    // The name goes without a suffix; printFormsFile() adds it for files on disk.
    return print(QStringLiteral("privateDataConsent"));
}

bool GuestMemoVezudedeObject::printBiometricDataConsent()
{
    return print(QStringLiteral("biometricDataConsent"));
}

// The guard is told in either case. Printer and file failures are also logged as critical, while a
// document that was not scanned is left out of the log as ordinary use.
void GuestMemoVezudedeObject::failPrint(const QString& text, bool isLogged)
{
    if (isLogged)
        qCritical().noquote() << text;
    emit error(text);
}

bool GuestMemoVezudedeObject::print(const QString& formName)
{
    // The form is filled from the scanned document alone. A memo loaded by id has none, so an
    // older scan must not be printed for this visitor.
    if (!m_fromDocument) {
        failPrint(tr("Паспорт не отсканирован.\n Согласие необходимо заполнить вручную!"), false);
        return false;
    }
    if (!lastDocument()) {
        failPrint(tr("Нет данных о последнем отсканированном паспорте!"), false);
        return false;
    }
    // There is no printer dialog: the system default is used, and without one the text lists the
    // printers that could be chosen.
    const QPrinterInfo printerInfo = QPrinterInfo::defaultPrinter();
    if (printerInfo.isNull()) {
        failPrint(tr("Не задан принтер по умолчанию.\n Доступные принтеры:\n %1")
                      .arg(QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))),
                  true);
        return false;
    }
    const QString path = printFormsFile(formName);
    if (path.isEmpty()) {
        // Not logged here, because printFormsFile() has already written its own warning.
        failPrint(tr("Не найдена печатная форма %1").arg(formName), false);
        return false;
    }
    QFile file(path);
    if (!file.exists()) {
        failPrint(tr("Не найден файл %1").arg(file.fileName()), true);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        failPrint(tr("Ошибка при открытии файла %1 на чтение (%2)").arg(file.fileName(), file.errorString()),
                  true);
        return false;
    }
    QTextDocument document;
    // The placeholders are replaced in the raw text before it is parsed as HTML, so a form must
    // write each one unbroken, without tags inside it.
    document.setHtml(replaceUdlParams(QString::fromUtf8(file.readAll())));
    QPrinter printer(printerInfo, QPrinter::ScreenResolution);
    // The queue shows the form's name rather than an untitled job.
    printer.setDocName(formName);
    // Tested before printing, so that a printer in the error state gives the guard a text rather
    // than a job that goes nowhere.
    if (printer.printerState() == QPrinter::Error) {
        failPrint(tr("Принтер \"%1\" находится в состоянии \"Ошибка\"").arg(printer.printerName()), true);
        return false;
    }
    document.print(&printer);
    // Which file was printed, so that a form replaced on this PC shows in the log.
    qInfo().noquote() << "consent form" << formName << "from" << path << "sent to printer"
                      << printer.printerName();
    // True means the job was handed to the printer; nothing here waits for the paper.
    return true;
}

// Looks beside a local main scene first, then in the program's "print" folder, then in the
// resources, and takes the first match. A form on disk therefore replaces the built-in one. An
// empty result means not found.
QString GuestMemoVezudedeObject::printFormsFile(const QString& formName) const
{
    QString baseName = formName;
    // The name may come with or without the suffix: "form", "form.html" and "form.HTML" all look
    // for "form.html".
    if (baseName.endsWith(formSuffix, Qt::CaseInsensitive))
        baseName.chop(formSuffix.size());
    const QString fileName = baseName + formSuffix;

    // Only a local scene has a folder of its own. A scene from the resources has none, and its working
    // folder is never searched: in the kiosk session that is the guard's home, and a form put there would
    // be printed for every visitor and signed as the post's.
    const QString localMain = m_mainQmlUrl.isLocalFile() ? m_mainQmlUrl.toLocalFile() : QString();
    if (!localMain.isEmpty()) {
        const QDir dir = QFileInfo(localMain).absoluteDir();
        if (dir.exists(fileName))
            return dir.absoluteFilePath(fileName);
    }
    const QString besideProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/print/") + fileName;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    // The resource is looked up by the name exactly as given, without adding the suffix used for
    // files.
    const QString resource = QStringLiteral(":/%1").arg(formName);
    if (QFileInfo::exists(resource))
        return resource;
    qWarning().noquote() << tr("Не найдена печатная форма %1").arg(formName);
    return QString();
}

QString GuestMemoVezudedeObject::replaceUdlParams(const QString& html) const
{
    // Without a document the form comes back with its placeholders; print() has already refused
    // that case.
    const VaroUdl* udl = lastDocument();
    if (!udl)
        return html;
    // Document texts are the scanner's, not ours: they go into the form as text, never as markup.
    const auto escaped = [](const QString& text) {
        return text.toHtmlEscaped();
    };
    // Initials first, then the surname: "ИВАН", "ИВАНОВИЧ", "ИВАНОВ" give "И.И. Иванов". A missing
    // patronymic just drops its initial.
    QString fio;
    if (!udl->name().isEmpty())
        fio += udl->name().left(1).toUpper() + QLatin1Char('.');
    if (!udl->patromic().isEmpty())
        fio += udl->patromic().left(1).toUpper() + QLatin1Char('.');
    if (!udl->surname().isEmpty())
        fio += QLatin1Char(' ') + capitalised(udl->surname());

    QString result = html;
    result.replace(QStringLiteral(":surname:"), escaped(capitalised(udl->surname())));
    // The leading colon keeps this from matching inside ":surname:", and the closing one from
    // matching ":name_vp:".
    result.replace(QStringLiteral(":name:"), escaped(capitalised(udl->name())));
    result.replace(QStringLiteral(":patromic:"), escaped(capitalised(udl->patromic())));
    // An empty series, number, authority or date becomes a line to write on, while empty name
    // fields simply vanish.
    result.replace(QStringLiteral(":doc_ser:"),
                   udl->docSer().isEmpty() ? blankSeries : escaped(udl->docSer().toUpper()));
    result.replace(QStringLiteral(":doc_num:"),
                   udl->docNum().isEmpty() ? blankNumber : escaped(udl->docNum().toUpper()));
    result.replace(QStringLiteral(":name_vp:"),
                   udl->nameVp().isEmpty() ? blankAuthority : escaped(udl->nameVp()));
    // Tested for validity because dateText() of an invalid date is empty and would leave no room
    // to write one in.
    result.replace(QStringLiteral(":doc_date:"),
                   udl->docDate().isValid() ? dateText(udl->docDate()) : blankDate);
    result.replace(QStringLiteral(":fio:"), escaped(fio));
    return result;
}

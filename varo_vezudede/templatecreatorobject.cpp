/*
 * Enrols a visitor's two thumbs, two takes each, as a state machine driven by images from the
 * reader. An image arriving in onNewTemplateReaded() is written to a temporary folder, turned into
 * a template by the plugin, tested for quality and likeness, and then parked in pending_ while the
 * server is asked whether another client has that finger. processReply() accepts the take, which
 * moves state_ to the next step, or asks for the finger again, or ends the enrolment. start() and
 * finish() raise generation_, so that an answer to an earlier enrolment's check changes nothing.
 */
#include "templatecreatorobject.h"

#include "findclientrequest.h"
#include "findclientresponce.h"
#include "ivarofingertemplateplugin.h"
#include "pluginscollection.h"
#include "propertysetter.h"
#include "securityqmlapp.h"
#include "varoapiglobalsettings.h"
#include "varofinger.h"
#include "visitordatafolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QUrlQuery>

// The plugin may not be found yet when the settings arrive late; onNewTemplateReaded() then looks
// again. clear() gives the scene finger names and placeholder pictures before the first start().
TemplateCreatorObject::TemplateCreatorObject(QObject* parent)
    : VaroBaseApiObject(parent)
{
    fillTemplatePlugin();
    clear();
}

TemplateCreatorObject::~TemplateCreatorObject() = default;

QUrl TemplateCreatorObject::placeholderImageUrl()
{
    return QUrl::fromLocalFile(QStringLiteral(":/qml/images/fingerprint.svg"));
}

void TemplateCreatorObject::setState(TemplateCreatorState state)
{
    // A repeated state changes nothing, so a caption that setStateText() put up after a rejected
    // take is not overwritten.
    if (state_ == state)
        return;
    state_ = state;
    // Saved thumbs are on the server, a reset enrolment has no takes: their images go from the disk.
    if (state == ClearState || state == TemplateSavedState) {
        removeImages();
        setFirstTemplateImageUrl(placeholderImageUrl());
        setSecondTemplateImageUrl(placeholderImageUrl());
    }
    // Each reading state names the finger that the plugin's createTemplate() is told to expect; a
    // recheck state names the same thumb as the take before it.
    switch (state) {
    case ClearState:
        setStateText(tr("Ожидание"));
        break;
    case GetLeftThumbState:
        setStateText(tr("Приложите <b>большой</b> палец <b>левой</b> руки"));
        setNowFingerType(Varo::LeftThumb);
        break;
    case GetLeftThumbRecheckState:
        setStateText(tr("Приложите <b>большой</b> палец <b>левой</b> руки еще раз"));
        setNowFingerType(Varo::LeftThumb);
        break;
    case GetRightThumbState:
        setStateText(tr("Приложите <b>большой</b> палец <b>правой</b> руки"));
        setNowFingerType(Varo::RightThumb);
        break;
    case GetRightThumbRecheckState:
        setStateText(tr("Приложите <b>большой</b> палец <b>правой</b> руки еще раз"));
        setNowFingerType(Varo::RightThumb);
        break;
    case TemplateCreatedState:
        setStateText(tr("Отпечатки пальцев получены"));
        setNowFingerType(Varo::NoFinger);
        break;
    case TemplateSavedState:
        setStateText(tr("Отпечатки пальцев сохранены"));
        setNowFingerType(Varo::NoFinger);
        break;
    }
    // Emitted last, so that a listener finds the caption, the finger and the pictures of the new
    // state in place.
    emit stateChanged();
}

void TemplateCreatorObject::setStateText(const QString& stateText)
{
    varo::setProperty(this, stateText_, stateText, &TemplateCreatorObject::stateTextChanged);
}

void TemplateCreatorObject::setNowFingerType(Varo::NumFingerType finger)
{
    varo::setProperty(this, nowFingerType_, finger, &TemplateCreatorObject::nowFingerTypeChanged);
}

// The name is derived from the type and changes first, so a listener of firstFingerTypeChanged
// reads a matching pair.
void TemplateCreatorObject::setFirstFingerType(Varo::NumFingerType finger)
{
    if (firstFingerType_ == finger)
        return;
    firstFingerType_ = finger;
    setFirstFingerName(VaroFinger::fingerNumToString(finger));
    emit firstFingerTypeChanged();
}

void TemplateCreatorObject::setSecondFingerType(Varo::NumFingerType finger)
{
    if (secondFingerType_ == finger)
        return;
    secondFingerType_ = finger;
    setSecondFingerName(VaroFinger::fingerNumToString(finger));
    emit secondFingerTypeChanged();
}

void TemplateCreatorObject::setFirstFingerName(const QString& name)
{
    varo::setProperty(this, firstFingerName_, name, &TemplateCreatorObject::firstFingerNameChanged);
}

void TemplateCreatorObject::setSecondFingerName(const QString& name)
{
    varo::setProperty(this, secondFingerName_, name, &TemplateCreatorObject::secondFingerNameChanged);
}

void TemplateCreatorObject::setFirstTemplateImageUrl(const QUrl& url)
{
    varo::setProperty(this, firstTemplateImageUrl_, url,
                      &TemplateCreatorObject::firstTemplateImageUrlChanged);
}

void TemplateCreatorObject::setSecondTemplateImageUrl(const QUrl& url)
{
    varo::setProperty(this, secondTemplateImageUrl_, url,
                      &TemplateCreatorObject::secondTemplateImageUrlChanged);
}

void TemplateCreatorObject::setFirstFingerQuality(int quality)
{
    varo::setProperty(this, firstFingerQuality_, quality, &TemplateCreatorObject::firstFingerQualityChanged);
}

void TemplateCreatorObject::setFirstFingerRecheckQuality(int quality)
{
    varo::setProperty(this, firstFingerRecheckQuality_, quality,
                      &TemplateCreatorObject::firstFingerRecheckQualityChanged);
}

void TemplateCreatorObject::setFirstFingerSimilary(int similarity)
{
    varo::setProperty(this, firstFingerSimilary_, similarity,
                      &TemplateCreatorObject::firstFingerSimilaryChanged);
}

void TemplateCreatorObject::setSecondFingerQuality(int quality)
{
    varo::setProperty(this, secondFingerQuality_, quality,
                      &TemplateCreatorObject::secondFingerQualityChanged);
}

void TemplateCreatorObject::setSecondFingerRecheckQuality(int quality)
{
    varo::setProperty(this, secondFingerRecheckQuality_, quality,
                      &TemplateCreatorObject::secondFingerRecheckQualityChanged);
}

void TemplateCreatorObject::setSecondFingerSimilary(int similarity)
{
    varo::setProperty(this, secondFingerSimilary_, similarity,
                      &TemplateCreatorObject::secondFingerSimilaryChanged);
}

// Empties the takes' data but leaves state_, pending_ and the image folder alone; start(),
// finish() and processReply() deal with those themselves.
void TemplateCreatorObject::clear()
{
    setFirstFingerType(Varo::LeftThumb);
    setSecondFingerType(Varo::RightThumb);
    // A finger type set before the first clear() may already be the wanted one; its name still has to be
    // there.
    setFirstFingerName(VaroFinger::fingerNumToString(firstFingerType_));
    setSecondFingerName(VaroFinger::fingerNumToString(secondFingerType_));
    setFirstTemplateImageUrl(placeholderImageUrl());
    setSecondTemplateImageUrl(placeholderImageUrl());
    setFirstFingerQuality(0);
    setFirstFingerRecheckQuality(0);
    setFirstFingerSimilary(0);
    setSecondFingerQuality(0);
    setSecondFingerRecheckQuality(0);
    setSecondFingerSimilary(0);
    firstTemplate_.clear();
    firstTemplateRecheck_.clear();
    secondTemplate_.clear();
    secondTemplateRecheck_.clear();
}

void TemplateCreatorObject::start()
{
    // A check still out belongs to the enrolment before; its answer is dropped.
    ++generation_;
    // The dropped answer leaves processReply() before the flag is lowered there, so it is lowered
    // here.
    setIsChecking(false);
    // Qt Quick keeps pictures by their address: takes under the names of the last visitor's would show the
    // last visitor's thumbs. Each enrolment writes into a folder of its own, and the last one's prints go.
    removeImages();
    clear();
    setState(GetLeftThumbState);
}

// Stops the enrolment and removes its pictures. Templates already complete (TemplateCreatedState,
// TemplateSavedState) are kept, because clear() runs just for the four reading states.
void TemplateCreatorObject::finish()
{
    ++generation_;
    setIsChecking(false);
    pending_ = PendingTake();
    removeImages();
    setFirstTemplateImageUrl(placeholderImageUrl());
    setSecondTemplateImageUrl(placeholderImageUrl());
    // Images that the reader delivers later (a guard signing in) are no takes of this visitor.
    if (state_ >= GetLeftThumbState && state_ <= GetRightThumbRecheckState) {
        // The range test above depends on the four reading states standing together in the enum,
        // from the first left take to the right recheck.
        clear();
        setState(ClearState);
    }
}

void TemplateCreatorObject::removeImages()
{
    // The folder removes itself with what is in it.
    imageDir_.reset();
}

QString TemplateCreatorObject::imageDirPath() const
{
    return imageDir_ ? imageDir_->path() : QString();
}

void TemplateCreatorObject::setQmlApp(VezudedeQmlApp* qmlApp)
{
    if (qmlApp_ == qmlApp)
        return;
    // Without this a replaced application object would go on delivering images here. Null is
    // accepted as the new one and simply stops the images.
    if (qmlApp_)
        disconnect(qmlApp_, nullptr, this, nullptr);
    qmlApp_ = qmlApp;
    if (qmlApp_)
        connect(qmlApp_, &VezudedeQmlApp::newTemplateReaded, this,
                &TemplateCreatorObject::onNewTemplateReaded);
}

// Finds the plugin named in the settings and reads the limits that go with it. Once plugin_ is
// set, later calls return at once, so a changed setting takes no effect on this object; until then
// each call tries anew.
void TemplateCreatorObject::fillTemplatePlugin()
{
    if (plugin_)
        return;
    VaroApiGlobalSettings* settings = VaroApiGlobalSettings::globalInstance();
    pluginName_ =
        settings
            ->value(QStringLiteral("finger"), QStringLiteral("template_plugin_name"), QStringLiteral("sonda"))
            .toString();
    if (pluginName_.isEmpty()) {
        qWarning() << "Не найдено имя плагина по умолчанию для отпечатка пальца, возможно еще не загружены "
                      "глобальные настройки";
        return;
    }
    minimumQuality_ =
        settings->value(QStringLiteral("finger"), QStringLiteral("minimum_quality"), 20).toInt();
    templateType_ = settings->value(QStringLiteral("finger"), QStringLiteral("template_type"), 1).toInt();
    const QList<IVaroFingerTemplatePlugin*> plugins =
        ks::PluginsCollection::instance()->getPluginList<IVaroFingerTemplatePlugin>();
    // The first plugin that lists the name wins. Case counts: "Sonda" in the settings does not
    // match a plugin that lists "sonda".
    for (IVaroFingerTemplatePlugin* plugin : plugins) {
        if (plugin->pluginNames().contains(pluginName_, Qt::CaseSensitive)) {
            plugin_ = plugin;
            return;
        }
    }
    qCritical().noquote()
        << QStringLiteral("Не найден плагин %1 для создания шаблона отпечатка пальца").arg(pluginName_);
}

// One name per step, so the recheck picture has another address than the first one and Qt Quick
// loads it anew. An empty name doubles as the sign that no finger is awaited.
QString TemplateCreatorObject::takeFileName() const
{
    switch (state_) {
    case GetLeftThumbState:
        return QStringLiteral("template1.bmp");
    case GetLeftThumbRecheckState:
        return QStringLiteral("template1_1.bmp");
    case GetRightThumbState:
        return QStringLiteral("template2.bmp");
    case GetRightThumbRecheckState:
        return QStringLiteral("template2_2.bmp");
    default:
        return QString();
    }
}

bool TemplateCreatorObject::writeTakeFile(const QString& path, const QByteArray& imageData)
{
    QFile file(path);
    if (file.exists() && !file.remove())
        qWarning().noquote()
            << QStringLiteral("Ошибка при удалении файла %1 (%2)").arg(path, file.errorString());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote()
            << QStringLiteral("Ошибка при открытии файла %1 на запись (%2)").arg(path, file.errorString());
        return false;
    }
    // A short write leaves a picture the guard cannot trust; drop the take as for a file that cannot be
    // opened.
    if (file.write(imageData) != imageData.size()) {
        qWarning().noquote()
            << QStringLiteral("Ошибка при записи файла %1 (%2)").arg(path, file.errorString());
        return false;
    }
    file.close();
    return true;
}

// Local tests come first and the server last: file, quality, likeness, then the check. A return
// before pending_ is set leaves state_ as it is, so the same finger is awaited and the next image
// goes through the same steps.
void TemplateCreatorObject::onNewTemplateReaded(QByteArray imageData)
{
    const QString fileName = takeFileName();
    if (fileName.isEmpty())
        return;
    // One check at a time: the take on show waits for its answer, and an earlier enrolment's check still out
    // would be matched to nothing.
    if (isRequestActive()) {
        qInfo() << "fingerprint image ignored: the server has not answered the last check yet";
        return;
    }
    if (!imageDir_)
        imageDir_ = VisitorDataFolder::makeFolder(QStringLiteral("thumbs"));
    if (!imageDir_->isValid()) {
        qWarning().noquote() << QStringLiteral("Ошибка при открытии файла %1 на запись (%2)")
                                    .arg(fileName, imageDir_->errorString());
        imageDir_.reset();
        return;
    }
    const QString path = QDir(imageDir_->path()).filePath(fileName);
    if (!writeTakeFile(path, imageData))
        return;

    if (!plugin_)
        fillTemplatePlugin();
    if (!plugin_)
        return;

    int quality = 0;
    const QByteArray templ = plugin_->createTemplate(pluginName_, imageData, nowFingerType_, &quality);
    // With the default minimum of 20, a quality of 19 is turned away and 20 passes. The caption
    // changes, the state does not.
    if (quality < minimumQuality_) {
        setStateText(
            tr("Недостаточное качество отпечатка \n(%1, а надо не меньше %2), \nприложите палец еще раз")
                .arg(quality)
                .arg(minimumQuality_));
        return;
    }

    // Stays 0 for the first take of a thumb, which has nothing of its own to be compared with.
    int similarity = 0;
    if (state_ == GetLeftThumbRecheckState || state_ == GetRightThumbRecheckState) {
        // A recheck must resemble the first take of the same thumb; the left one is in
        // firstTemplate_, the right one in secondTemplate_.
        const QByteArray& firstTake = state_ == GetLeftThumbRecheckState ? firstTemplate_ : secondTemplate_;
        similarity = plugin_->compareTemplates(pluginName_, templ, firstTake);
        if (similarity < similarityThreshold) {
            setStateText(
                tr("Недостаточный процент совпадения \n(%1, а надо не меньше %2), \nприложите палец еще раз")
                    .arg(similarity)
                    .arg(similarityThreshold));
            return;
        }
    } else if (state_ == GetRightThumbState) {
        // Here likeness is the failure: the right thumb must differ from the left. The second
        // comparison runs when the first finds no match, since the same finger may resemble just
        // one of its two takes.
        int leftSimilarity = plugin_->compareTemplates(pluginName_, templ, firstTemplate_);
        if (leftSimilarity < similarityThreshold)
            leftSimilarity = plugin_->compareTemplates(pluginName_, templ, firstTemplateRecheck_);
        if (leftSimilarity >= similarityThreshold) {
            setStateText(tr("Слишком большое совпадение с предыдущим пальцем \n(%1, \nпосмотрите внимательно "
                            "какой палец прикладываете")
                             .arg(leftSimilarity));
            return;
        }
    }

    // Nothing is stored as accepted yet. The state goes along with the take so that processReply()
    // can tell whether the dialog has moved on while the server was asked.
    pending_ = {state_, QUrl::fromLocalFile(path), quality, similarity, templ};
    setIsChecking(true);
    setStateText(tr("Проверка отпечатка на сервере…"));
    // Without a request there will be no answer to lower the flag, so the take and the flag are
    // undone here, and the caption for waiting is replaced.
    if (!sendFingerCheck(imageData)) {
        pending_ = PendingTake();
        setIsChecking(false);
        setStateText(
            tr("Отпечаток не проверен на сервере: запрос не был отправлен.\nПриложите палец еще раз"));
    }
}

// Moves the take into the fields of its step and goes to the next: left, left again, right, right
// again, then TemplateCreatedState. The four cases call setState() last, so its listeners find the
// step's template and figures stored.
void TemplateCreatorObject::acceptPendingTake()
{
    const PendingTake take = pending_;
    pending_ = PendingTake();
    switch (take.state) {
    case GetLeftThumbState:
        setFirstTemplateImageUrl(take.fileUrl);
        setFirstFingerQuality(take.quality);
        firstTemplate_ = take.templ;
        setState(GetLeftThumbRecheckState);
        break;
    case GetLeftThumbRecheckState:
        setFirstTemplateImageUrl(take.fileUrl);
        setFirstFingerRecheckQuality(take.quality);
        firstTemplateRecheck_ = take.templ;
        setFirstFingerSimilary(take.similarity);
        setState(GetRightThumbState);
        break;
    case GetRightThumbState:
        setSecondTemplateImageUrl(take.fileUrl);
        setSecondFingerQuality(take.quality);
        secondTemplate_ = take.templ;
        setState(GetRightThumbRecheckState);
        break;
    case GetRightThumbRecheckState:
        setSecondTemplateImageUrl(take.fileUrl);
        setSecondFingerRecheckQuality(take.quality);
        secondTemplateRecheck_ = take.templ;
        setSecondFingerSimilary(take.similarity);
        setState(TemplateCreatedState);
        break;
    default:
        break;
    }
}

void TemplateCreatorObject::setIsChecking(bool isChecking)
{
    varo::setProperty(this, isChecking_, isChecking, &TemplateCreatorObject::isCheckingChanged);
}

bool TemplateCreatorObject::sendFingerCheck(const QByteArray& imageData)
{
    FindClientRequest request;
    request.setIdentityType(Varo::FingerIdentity);
    request.setIdentityData(imageData);
    // Tags the check: sent in enrolment 3, it is stale once start() or finish() has made
    // generation_ 4. One field is enough since onNewTemplateReaded() sends no second check while
    // one is out.
    checkGeneration_ = generation_;
    return sendPostRequest(createApiUrl(FindClientRequest::methodName, QUrlQuery()), request.jsonData(),
                           ApiHttpClient::Read);
}

// Ends a current check in one of three ways: an error asks for the same finger again, no client
// found accepts the take, a client found ends the enrolment.
void TemplateCreatorObject::processReply(const QJsonValue& reply, bool isError, const QString& text1,
                                         const QString& text2)
{
    // Comes first, so that a late answer cannot change the caption, the flag or the state of the
    // enrolment now running.
    if (checkGeneration_ != generation_) {
        qInfo() << "fingerprint check of an earlier enrolment answered: ignored";
        return;
    }
    setIsChecking(false);
    // The take must still be the one on show: the dialog may have moved the state meanwhile.
    const bool isTakeOnShow = pending_.state != ClearState && pending_.state == state_;
    if (isError) {
        qCritical().noquote() << "Ошибка при проверке отпечатка пальца" << text1 << text2;
        pending_ = PendingTake();
        // An error for a take no longer on show is just logged, and the caption of the current
        // step stays.
        if (isTakeOnShow)
            setStateText(tr("Сервер приложений не проверил отпечаток (%1).\nПриложите палец еще раз")
                             .arg(!text2.isEmpty() ? text2 : text1));
        return;
    }
    const QJsonObject object = reply.toObject();
    FindClientResponce responce(JsonRpcResponce::requestId(object));
    responce.setJsonData(object);
    if (!responce.isClientFinded()) {
        if (isTakeOnShow)
            acceptPendingTake();
        pending_ = PendingTake();
        return;
    }
    pending_ = PendingTake();
    // Saved thumbs are the visitor's own now: a server that holds them finds the visitor, not another client.
    if (state_ == TemplateSavedState)
        return;
    clear();
    // Comes before the message, as setState() writes a caption of its own and would replace it. It
    // also removes the pictures from the disk.
    setState(ClearState);
    // The caption is rich text; the names are the server's and are shown as they are.
    setStateText(tr("Данный отпечаток пальца зарегистирован у другого клиента:\n%1 %2 %3.\nЗакройте окно и "
                    "попробуйте зарегистрировать в бюро пропусков.")
                     .arg(responce.surname().toHtmlEscaped(), responce.name().toHtmlEscaped(),
                          responce.patromic().toHtmlEscaped()));
}

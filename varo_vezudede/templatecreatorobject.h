#pragma once

#include "varo.h"
#include "varobaseapiobject.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class IVaroFingerTemplatePlugin;
class VezudedeQmlApp;

// Takes a guest's two thumbprints for the pass: the left thumb twice, then the right thumb twice.
//
// Each image that the application object hands over (newTemplateReaded, while a guard is signed in) is kept
// in a private temporary directory for the dialog to show, turned into a template by the "finger" plug-in of
// the global settings and checked: quality at least the minimum, a recheck at least 50 % like its first take,
// the right thumb less than 50 % like either left take. A take that passes is then looked up on the server
// (find_client, a read with the read bound) and is accepted only when the server answered that the finger is
// nobody's: while the check runs (isChecking) the text says so and further images are ignored; a check that
// fails or gets no answer refuses the take, and the guard presents the finger again; a finger that belongs to
// another client resets the whole enrolment and names that client. So the thumbs that reach
// TemplateCreatedState were all checked. Images outside the four taking states are ignored. The memo saving
// reads the templates through the plain getters once the state is TemplateCreatedState. GUI thread only;
// neither images nor templates are ever logged.
//
// The image files are a visitor's biometric data: they live in a folder of the enrolment's own (under
// VisitorDataFolder) only while the dialog shows them. The folder goes when the thumbs are saved
// (TemplateSavedState), when the enrolment is reset (ClearState), at the next start(), when the dialog is
// closed (finish()) and with the object.
class TemplateCreatorObject : public VaroBaseApiObject
{
    Q_OBJECT
    Q_PROPERTY(TemplateCreatorState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString stateText READ stateText WRITE setStateText NOTIFY stateTextChanged)
    Q_PROPERTY(Varo::NumFingerType nowFingerType READ nowFingerType WRITE setNowFingerType NOTIFY
                   nowFingerTypeChanged)
    Q_PROPERTY(Varo::NumFingerType firstFingerType READ firstFingerType WRITE setFirstFingerType NOTIFY
                   firstFingerTypeChanged)
    Q_PROPERTY(Varo::NumFingerType secondFingerType READ secondFingerType WRITE setSecondFingerType NOTIFY
                   secondFingerTypeChanged)
    Q_PROPERTY(
        QString firstFingerName READ firstFingerName WRITE setFirstFingerName NOTIFY firstFingerNameChanged)
    Q_PROPERTY(QString secondFingerName READ secondFingerName WRITE setSecondFingerName NOTIFY
                   secondFingerNameChanged)
    Q_PROPERTY(QUrl firstTemplateImageUrl READ firstTemplateImageUrl WRITE setFirstTemplateImageUrl NOTIFY
                   firstTemplateImageUrlChanged)
    Q_PROPERTY(QUrl secondTemplateImageUrl READ secondTemplateImageUrl WRITE setSecondTemplateImageUrl NOTIFY
                   secondTemplateImageUrlChanged)
    Q_PROPERTY(int firstFingerQuality READ firstFingerQuality WRITE setFirstFingerQuality NOTIFY
                   firstFingerQualityChanged)
    Q_PROPERTY(int firstFingerRecheckQuality READ firstFingerRecheckQuality WRITE setFirstFingerRecheckQuality
                   NOTIFY firstFingerRecheckQualityChanged)
    Q_PROPERTY(int firstFingerSimilary READ firstFingerSimilary WRITE setFirstFingerSimilary NOTIFY
                   firstFingerSimilaryChanged)
    Q_PROPERTY(int secondFingerQuality READ secondFingerQuality WRITE setSecondFingerQuality NOTIFY
                   secondFingerQualityChanged)
    Q_PROPERTY(int secondFingerRecheckQuality READ secondFingerRecheckQuality WRITE
                   setSecondFingerRecheckQuality NOTIFY secondFingerRecheckQualityChanged)
    Q_PROPERTY(int secondFingerSimilary READ secondFingerSimilary WRITE setSecondFingerSimilary NOTIFY
                   secondFingerSimilaryChanged)
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)
public:
    enum TemplateCreatorState
    {
        ClearState = 0,
        GetLeftThumbState = 1,
        GetLeftThumbRecheckState = 2,
        GetRightThumbState = 3,
        GetRightThumbRecheckState = 4,
        TemplateCreatedState = 5,
        TemplateSavedState = 6
    };
    Q_ENUM(TemplateCreatorState)

    // A take must be at least this similar to its first take, and the right thumb less than this like the
    // left.
    static constexpr int similarityThreshold = 50;

    explicit TemplateCreatorObject(QObject* parent = nullptr);
    ~TemplateCreatorObject() override;

    TemplateCreatorState state() const { return state_; }
    void setState(TemplateCreatorState state);
    // The dialog's caption, rich text: bold words of our own, any name from the server escaped, lines
    // separated by "\n" (which the dialog shows as line breaks).
    QString stateText() const { return stateText_; }
    void setStateText(const QString& stateText);
    Varo::NumFingerType nowFingerType() const { return nowFingerType_; }
    void setNowFingerType(Varo::NumFingerType finger);
    Varo::NumFingerType firstFingerType() const { return firstFingerType_; }
    void setFirstFingerType(Varo::NumFingerType finger);
    Varo::NumFingerType secondFingerType() const { return secondFingerType_; }
    void setSecondFingerType(Varo::NumFingerType finger);
    QString firstFingerName() const { return firstFingerName_; }
    void setFirstFingerName(const QString& name);
    QString secondFingerName() const { return secondFingerName_; }
    void setSecondFingerName(const QString& name);
    QUrl firstTemplateImageUrl() const { return firstTemplateImageUrl_; }
    void setFirstTemplateImageUrl(const QUrl& url);
    QUrl secondTemplateImageUrl() const { return secondTemplateImageUrl_; }
    void setSecondTemplateImageUrl(const QUrl& url);
    int firstFingerQuality() const { return firstFingerQuality_; }
    void setFirstFingerQuality(int quality);
    int firstFingerRecheckQuality() const { return firstFingerRecheckQuality_; }
    void setFirstFingerRecheckQuality(int quality);
    int firstFingerSimilary() const { return firstFingerSimilary_; }
    void setFirstFingerSimilary(int similarity);
    int secondFingerQuality() const { return secondFingerQuality_; }
    void setSecondFingerQuality(int quality);
    int secondFingerRecheckQuality() const { return secondFingerRecheckQuality_; }
    void setSecondFingerRecheckQuality(int quality);
    int secondFingerSimilary() const { return secondFingerSimilary_; }
    void setSecondFingerSimilary(int similarity);

    bool isChecking() const { return isChecking_; }

    // For the memo saving: the raw templates of the plug-in (takes 1 and 2 of firstFingerType(), takes 3 and
    // 4 of secondFingerType()) and the "template_type" setting read with the plug-in.
    int templateType() const { return templateType_; }
    QByteArray firstTemplate() const { return firstTemplate_; }
    QByteArray firstTemplateRecheck() const { return firstTemplateRecheck_; }
    QByteArray secondTemplate() const { return secondTemplate_; }
    QByteArray secondTemplateRecheck() const { return secondTemplateRecheck_; }

    int minimumQuality() const { return minimumQuality_; }
    QString pluginName() const { return pluginName_; }
    bool hasPlugin() const { return plugin_ != nullptr; }
    // Where the takes' image files of the current enrolment are written: a folder of its own for each
    // enrolment, made at its first take, so that a picture is never shown under the address of another
    // visitor's take. Empty while the enrolment has no image on disk.
    QString imageDirPath() const;
    // The picture shown for a take not made yet.
    static QUrl placeholderImageUrl();

    Q_INVOKABLE void clear();
    Q_INVOKABLE void start();
    // The dialog is closed: the images go and taking stops (a check still out is dropped); thumbs already
    // taken whole stay for the memo's save.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void setQmlApp(VezudedeQmlApp* qmlApp);

public slots:
    void onNewTemplateReaded(QByteArray imageData);
    void fillTemplatePlugin();

signals:
    void stateChanged();
    void stateTextChanged();
    void nowFingerTypeChanged();
    void firstFingerTypeChanged();
    void secondFingerTypeChanged();
    void firstFingerNameChanged();
    void secondFingerNameChanged();
    void firstTemplateImageUrlChanged();
    void secondTemplateImageUrlChanged();
    void firstFingerQualityChanged();
    void firstFingerRecheckQualityChanged();
    void firstFingerSimilaryChanged();
    void secondFingerQualityChanged();
    void secondFingerRecheckQualityChanged();
    void secondFingerSimilaryChanged();
    void isCheckingChanged();

protected:
    using VaroBaseApiObject::processReply;
    void processReply(const QJsonValue& reply, bool isError, const QString& text1,
                      const QString& text2) override;

private:
    QString takeFileName() const;
    bool writeTakeFile(const QString& path, const QByteArray& imageData);
    bool sendFingerCheck(const QByteArray& imageData);
    void acceptPendingTake();
    void setIsChecking(bool isChecking);
    void removeImages();

    QString stateText_;
    TemplateCreatorState state_ = ClearState;
    Varo::NumFingerType nowFingerType_ = Varo::NoFinger;
    Varo::NumFingerType firstFingerType_ = Varo::NoFinger;
    Varo::NumFingerType secondFingerType_ = Varo::NoFinger;
    QString firstFingerName_;
    QString secondFingerName_;
    QUrl firstTemplateImageUrl_;
    QUrl secondTemplateImageUrl_;
    int firstFingerQuality_ = 0;
    int firstFingerRecheckQuality_ = 0;
    int firstFingerSimilary_ = 0;
    int secondFingerQuality_ = 0;
    int secondFingerRecheckQuality_ = 0;
    int secondFingerSimilary_ = 0;
    QByteArray firstTemplate_;
    QByteArray firstTemplateRecheck_;
    QByteArray secondTemplate_;
    QByteArray secondTemplateRecheck_;
    QPointer<VezudedeQmlApp> qmlApp_;
    IVaroFingerTemplatePlugin* plugin_ = nullptr; // borrowed from the plug-in collection
    std::unique_ptr<QTemporaryDir> imageDir_;     // the current enrolment's images; null when none is on disk
    int minimumQuality_ = 0;
    QString pluginName_;
    int templateType_ = 0;
    // The take waiting for its server check, and which enrolment (start()) the check out belongs to.
    struct PendingTake
    {
        TemplateCreatorState state = ClearState;
        QUrl fileUrl;
        int quality = 0;
        int similarity = 0;
        QByteArray templ;
    };
    PendingTake pending_;
    bool isChecking_ = false;
    int generation_ = 0;
    int checkGeneration_ = -1;
};

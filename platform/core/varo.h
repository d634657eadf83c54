#pragma once

#include <QObject>

// The installation's enumerations. The class carries no data; it exists so that the values have one
// meta-object and QML can name them (Varo.PassageIssued). Value names are unique across the enumerations
// because QML sees them in one namespace.
class Varo : public QObject
{
    Q_OBJECT
public:
    explicit Varo(QObject* parent = nullptr);

    // How a person proves who they are: at sign-in, in a fingerprint lookup, in journal events.
    enum IdentityType
    {
        PinCodeIdentity = 0,
        CardIdentity = 1,
        FingerIdentity = 2,
        FaceIdentity = 3,
        NoneIdentity = 4
    };
    Q_ENUM(IdentityType)

    // Finger numbers as the template store keeps them: the right hand from the thumb, then the left hand.
    enum NumFingerType
    {
        NoFinger = -1,
        RightThumb = 0,
        RightIndexFinger = 1,
        RightMiddleFinger = 2,
        RightRingFinger = 3,
        RightLittleFinger = 4,
        LeftThumb = 5,
        LeftIndexFinger = 6,
        LeftMiddleFinger = 7,
        LeftRingFinger = 8,
        LeftLittleFinger = 9
    };
    Q_ENUM(NumFingerType)

    // Card technologies the readers report. DebugCard marks the test card number of the local settings.
    // A fixed underlying type: a reader may report a technology the installation does not know yet, and that
    // number is passed on unchanged.
    enum VaroCardType : int
    {
        UnknownCard = 0,
        EmMarineCard = 1,
        MifareCard = 2,
        HidProxCard = 3,
        DebugCard = 4,
        MifareDesfireCard = 5,
        QrCodeCard = 6
    };
    Q_ENUM(VaroCardType)

    // Life of a guest memo on the server.
    enum GuestMemoStateType
    {
        MemoCreated = 1,
        MemoApproved = 2,
        PassageIssued = 3,
        MemoRejected = 4,
        MemoExpired = 5,
        MemoClosed = 6
    };
    Q_ENUM(GuestMemoStateType)

    // Checkpoint journal events the workstation reacts to.
    enum CheckPointEventType
    {
        UnknownCheckPointEvent = 0,
        PassEnterEvent = 1,
        PassExitEvent = 2,
        PassDeniedEvent = 3,
        RemoteOpenEvent = 4,
        CardWithdrawnEvent = 5,
        BuildingClearedEvent = 6,
        GuestGroupEnterBegunEvent = 17,
        GuestGroupExitBegunEvent = 18,
        GuestGroupEnterCompletedEvent = 19,
        GuestGroupExitCompletedEvent = 20
    };
    Q_ENUM(CheckPointEventType)

    // Where a fingerprint template came from.
    enum TemplateSourceType
    {
        UnknownTemplateSource = 0,
        ImportedTemplate = 1,
        BureauEnrolledTemplate = 2,
        SelfServiceTemplate = 3,
        WorkstationEnrolledTemplate = 4
    };
    Q_ENUM(TemplateSourceType)

    // Registers the enumerations for queued signals and QVariant use; safe to call more than once.
    static void registerMetaTypes();
};

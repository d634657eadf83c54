#pragma once

#include "scenedriver.h"
#include "sceneprogram.h"

#include <QString>
#include <memory>

class GuestMemoVezudedeObject;
class QObject;
class QQuickItem;
class SkudDatabase;

// A guard's round on the real scene, for the demo: a visitor's passport, the memo, the consent form on the
// default printer, a temporary card issued; a guest group let in through the turnstile; the card taken back;
// the day's group let out from the list of groups; at the key desk a claim granted, a key issued and taken
// back.
// Driven by clicks, keys and the device simulator only, as a guard and the readers would drive it. Each step
// is a screenshot with a line saying what it shows; a step that does not go as a guard would see it go ends
// the round with the reason.
class DemoWalkthrough
{
public:
    struct Options
    {
        // The demo's stand-in server and device simulator; 0 starts own ones on free ports.
        quint16 httpPort = 0;
        quint16 wsPort = 0;
        quint16 devicesPort = 0;
        // Screenshots and their captions (captions.txt) go here; empty takes none.
        QString screenshotDir;
        // The number of the first screenshot, after those taken before the round.
        int firstNumber = 1;
        int groupSize = 6;
        // Local-settings sections that turn the key desk on and name its databases (scripts/demo writes
        // them). Empty: the round makes throw-away databases of the demo campus on the test PostgreSQL
        // (VARO_TEST_PG_HOST / _PORT / _USER) when one is named, else it leaves the desk out.
        QString keySettingsFile;
    };

    explicit DemoWalkthrough(const Options& options);
    ~DemoWalkthrough();

    bool run();
    QString failure() const { return failure_; }

private:
    bool start();
    bool signIn();
    bool issuePass();
    bool consentBeforeCard();
    bool letGroupIn();
    bool showGroupInJournal();
    bool takeCardBack();
    bool letGroupOutFromList();
    bool visitKeyDesk();
    bool grantClaim();
    bool issueAndTakeBackKey();
    // The key desk's settings for start(): from the demo's file or from databases made here.
    bool prepareKeyDesk();

    bool fail(const QString& why);
    // Saves the window as the next numbered screenshot once the scene has settled, and says what it shows.
    void shot(const QString& name, const QString& caption);
    bool clickIn(const char* dialogKey, const char* key);
    QObject* inDialog(const char* dialogKey, const char* key) const;
    bool presentCard(qint64 uid);
    QString memoPopupText() const;
    // Index of the first shown row of a desk list whose properties start with these texts, -1 when none.
    int deskRow(const char* prefix, const char* first, const QString& firstStart, const char* second,
                const QString& secondText) const;

    Options options_;
    int number_;
    // Declared before the program: its databases outlive the program's connections to them.
    std::unique_ptr<SkudDatabase> keyDatabase_;
    bool withKeyDesk_ = false;
    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
    GuestMemoVezudedeObject* memo_ = nullptr;
    QString visitorName_;
    qint64 temporaryCardUid_ = 0;
    QString failure_;
};

#pragma once

#include "scenedriver.h"
#include "sceneprogram.h"

#include <QString>
#include <memory>

class GuestMemoVezudedeObject;
class QObject;
class QQuickItem;

// A guard's round on the real scene, for the demo: a visitor's passport, the memo, the consent form on the
// default printer, a temporary card issued; a guest group let in through the turnstile; the card taken back;
// the day's group let out from the list of groups.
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

    bool fail(const QString& why);
    // Saves the window as the next numbered screenshot once the scene has settled, and says what it shows.
    void shot(const QString& name, const QString& caption);
    bool clickIn(const char* dialogKey, const char* key);
    QObject* inDialog(const char* dialogKey, const char* key) const;
    bool presentCard(qint64 uid);
    QString memoPopupText() const;

    Options options_;
    int number_;
    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
    GuestMemoVezudedeObject* memo_ = nullptr;
    QString visitorName_;
    qint64 temporaryCardUid_ = 0;
    QString failure_;
};

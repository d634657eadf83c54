#pragma once

#include "scenedriver.h"
#include "sceneprogram.h"
#include "scenesignin.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <memory>

class QObject;
class QQuickItem;

// What the guest-side scene tests share: the program started and a guard signed in, dialogs and the items
// inside them by name, mouse and key input as a guard or a keyboard-wedge scanner gives it, and screenshots
// of the window at the two sizes a post has. Test classes derive from it beside QObject.
class GuestScene
{
protected:
    // Starts the program at 1024 x 768 with the first guard signed in by card.
    bool startScene(QString* error);
    void stopScene();

    // The named object inside the dialog that the scene names dialogKey (dialogs that exist twice).
    QObject* inDialog(const char* dialogKey, const char* key) const;
    QQuickItem* itemInDialog(const char* dialogKey, const char* key) const;
    bool clickIn(const char* dialogKey, const char* key) const;
    void typeText(const QString& text) const;
    void pressReturn() const;
    // The next frame of the window, drawn after everything the events so far changed.
    bool waitFrame() const;
    bool pressEscape(QObject* popup) const;
    // The shared sign-in steps; a failure says why in the test's log.
    bool signInByCard(int guard);
    bool signInByPin(int guard);
    // Screenshots of the window as it is, at 1920 x 1080 and then 1024 x 768 (the size the tests run at).
    void screenshots(const QString& name);
    void resize(int width, int height);
    bool setServiceSetting(const QString& key, const QJsonValue& value);
    // The visible action buttons of a table (the current row's, at most one).
    int visibleActions(const char* cellPrefixKey) const;
    // The guests page on the given tab (0 passes, 1 groups, 2 pass requests).
    bool showGuestsTab(int tab) const;

    // The pass dialogs of the header: the pass button, then a code typed by the QR scanner (exactly these
    // characters) or the visitor's document on the scanner (a demo visitor or a document's JSON file).
    bool openMemoByScannedCode(const QString& typed);
    bool openMemoByDocument(const QString& visitor);
    // The memo object has handled the reply to its request and the dialog has drawn it.
    bool waitMemoLoaded() const;
    bool closeMemo();
    QObject* memoObject() const;
    // What the stand-in server saw of the memo requests (/control/guest_memo_calls).
    QJsonObject memoCalls();

    SceneProgram program_;
    std::unique_ptr<SceneDriver> driver_;
    std::unique_ptr<SceneSignIn> signIn_;
};

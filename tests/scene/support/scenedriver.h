#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Finds the scene's items by the names the scene itself takes from "qrc:/qml/VaroCompanents/objectnames.js",
// so a renamed item fails here by name and not by a silent null. Clicks go through QTest as real mouse events
// on the window; screenshots land in $VARO_SCREENSHOT_DIR when it is set.
class SceneDriver
{
public:
    // Before the GUI application exists: screenshots need a real X server (the offscreen platform leaves out
    // shadows and control backgrounds), so with a display and a screenshot folder the xcb platform is chosen.
    static void selectPlatform();

    explicit SceneDriver(QQmlEngine* engine);

    void setWindow(QQuickWindow* window) { window_ = window; }
    QQuickWindow* window() const { return window_; }

    // The objectName registered under key; empty (and a test failure at the caller) when the key is unknown.
    QString name(const QString& key) const;
    // The object named by key inside the window (items, popups and the items inside popups).
    QObject* find(const QString& key, const QString& suffix = QString()) const;
    QQuickItem* item(const QString& key, const QString& suffix = QString()) const;
    // The object named by key below root: its QObject children, the items it shows and a popup's content. A
    // dialog that exists twice holds its own instance of the names inside it.
    QObject* findIn(QObject* root, const QString& key, const QString& suffix = QString()) const;
    QQuickItem* itemIn(QObject* root, const QString& key, const QString& suffix = QString()) const;
    // The shown item named by key in the window's visual tree, the one on top where two are shown: views keep
    // hidden spare row items for reuse, which may still bear the name of the row they showed last.
    QQuickItem* shownItem(const QString& key, const QString& suffix = QString()) const;

    // A left click in the middle of the item, false when it is not visible and enabled on screen. An item
    // just made (a page or dialog opened for the first time) is given its size first.
    bool click(QQuickItem* item) const;
    bool isShown(const QString& key, const QString& suffix = QString()) const;
    // Chooses a row of a choice box as a guard does by keys: a click opens its list, Down or Up moves, Return
    // picks. False when the box has no such row within 10 s or the row was not taken.
    bool chooseRow(QQuickItem* combo, int row) const;

    // Turns the event loop until the condition holds, at most timeoutMs; returns the condition's last value.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    // Waits until the popup is open (fully: "opened"), or hidden.
    static bool waitOpened(QObject* popup, bool opened = true, int timeoutMs = 5000);
    // The same for the popup named by key, which may come into being only when it first opens; one that
    // does not exist counts as hidden.
    bool waitOpened(const QString& key, bool opened = true, int timeoutMs = 5000) const;

    // Draws the window anew and waits until the frame is shown (at most 5 s). The window, not an item: an
    // item without a change of its own asks for no render pass, and a still scene would then swap no frame.
    bool waitFrame() const;
    // Shows the window unmaximised at width x height and waits until it has that size and has drawn it.
    bool resizeWindow(int width, int height) const;

    // Saves the window as <dir>/<name>.png; returns the path, or empty without a screenshot folder.
    QString screenshot(const QString& name) const;

private:
    QVariantMap names_;
    QPointer<QQuickWindow> window_;
};

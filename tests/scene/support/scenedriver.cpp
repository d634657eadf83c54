/*
 * Drives a running Qt Quick scene from a test: looks objects up by registered name, sends them
 * mouse and key events, waits for the effect and saves pictures of the window. The constructor
 * reads the key-to-name map through the QML engine, and lookups join a name from it with an
 * optional suffix, such as a row number. setWindow() has to come before window lookups, clicks,
 * frames and screenshots, which without a window give null, false or an empty path. The waits turn
 * the event loop, so the scene goes on changing between one check and the next.
 */
#include "scenedriver.h"

#include "testtimeout.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

void SceneDriver::selectPlatform()
{
    if (!qEnvironmentVariableIsEmpty("VARO_SCREENSHOT_DIR") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

SceneDriver::SceneDriver(QQmlEngine* engine)
{
    QQmlComponent component(engine);
    // A small inline component imports the script and exposes its map as a property, so C++ can
    // read the names the QML code uses.
    component.setData("import QtQml\n"
                      "import \"qrc:/qml/VaroCompanents/objectnames.js\" as Names\n"
                      "QtObject { property var names: Names.names }\n",
                      QUrl(QStringLiteral("qrc:/scenedriver/names.qml")));
    QScopedPointer<QObject> holder(component.create());
    if (!holder) {
        qWarning() << "object names not readable:" << component.errorString();
        // names_ stays empty here, so name() then warns about each key it is asked for.
        return;
    }
    // Taken over as a plain map, because holder and the QML object in it are deleted when the
    // constructor ends.
    names_ = holder->property("names").toMap();
}

QString SceneDriver::name(const QString& key) const
{
    const QString value = names_.value(key).toString();
    if (value.isEmpty())
        qWarning() << "no object name registered for" << key;
    return value;
}

namespace {
// Repeater and popup contents are not QObject children of the items around them; the visual tree holds them.
// With shownOnly, hidden items and everything under them are passed over, and of two shown items the one
// drawn on top wins (siblings are searched from the last): a table may leave a cell it let go of shown under
// the one that took its place.
QQuickItem* findInTree(QQuickItem* item, const QString& name, bool shownOnly = false)
{
    if (!item || (shownOnly && !item->isVisible()))
        return nullptr;
    if (item->objectName() == name)
        return item;
    QList<QQuickItem*> children = item->childItems();
    if (shownOnly)
        std::reverse(children.begin(), children.end());
    for (QQuickItem* child : std::as_const(children)) {
        if (QQuickItem* found = findInTree(child, name, shownOnly))
            return found;
    }
    return nullptr;
}

// QObject children first (popups and what they own), then the visual tree (repeaters, popup contents).
QObject* findBelow(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QObjectList children = root->children();
    for (QObject* child : children) {
        if (QObject* found = findBelow(child, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        const QList<QQuickItem*> childItems = item->childItems();
        for (QQuickItem* child : childItems) {
            // Items whose QObject parent is root were already searched in the loop above; without
            // this test their subtrees would be walked a second time at each level.
            if (child->parent() != root) {
                if (QObject* found = findBelow(child, name))
                    return found;
            }
        }
    }
    // A popup is not an item itself, so the visual branch above passes it over and its content is
    // entered through the property. The class is tested by name, which needs no private Qt header.
    if (root->inherits("QQuickPopup")) {
        if (auto* content = root->property("contentItem").value<QQuickItem*>()) {
            if (content->parent() != root)
                return findBelow(content, name);
        }
    }
    return nullptr;
}
} // namespace

QObject* SceneDriver::find(const QString& key, const QString& suffix) const
{
    if (!window_)
        return nullptr;
    const QString wanted = name(key) + suffix;
    if (wanted.isEmpty())
        return nullptr;
    // findChild() looks only below the object it is called on, so the window's own name is
    // compared first.
    if (window_->objectName() == wanted)
        return window_;
    // The window's QObject tree holds the popups themselves; the visual tree holds what repeaters made and
    // what popups show.
    if (QObject* found = window_->findChild<QObject*>(wanted))
        return found;
    if (QObject* found = window_->contentItem()->findChild<QObject*>(wanted))
        return found;
    // Searched without shownOnly, so find() may return a hidden item; shownItem() is the lookup
    // that passes those over.
    return findInTree(window_->contentItem(), wanted);
}

QQuickItem* SceneDriver::item(const QString& key, const QString& suffix) const
{
    return qobject_cast<QQuickItem*>(find(key, suffix));
}

QQuickItem* SceneDriver::shownItem(const QString& key, const QString& suffix) const
{
    const QString wanted = name(key) + suffix;
    return window_ && !wanted.isEmpty() ? findInTree(window_->contentItem(), wanted, true) : nullptr;
}

QObject* SceneDriver::findIn(QObject* root, const QString& key, const QString& suffix) const
{
    const QString wanted = name(key) + suffix;
    return wanted.isEmpty() ? nullptr : findBelow(root, wanted);
}

QQuickItem* SceneDriver::itemIn(QObject* root, const QString& key, const QString& suffix) const
{
    return qobject_cast<QQuickItem*>(findIn(root, key, suffix));
}

bool SceneDriver::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(testTimeout(timeoutMs));
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    // Asked once more after the loop, so a condition that came true during the last wait still
    // counts.
    return condition();
}

bool SceneDriver::waitOpened(QObject* popup, bool opened, int timeoutMs)
{
    if (!popup)
        return false;
    // The two properties differ while a transition runs: "opened" turns true only after the enter
    // transition, and "visible" turns false only after the exit transition. Each direction thus
    // waits for the end of its animation.
    const char* property = opened ? "opened" : "visible";
    return waitUntil([&] { return popup->property(property).toBool() == opened; }, timeoutMs);
}

bool SceneDriver::waitOpened(const QString& key, bool opened, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    if (opened && !waitUntil([&] { return find(key) != nullptr; }, timeoutMs))
        return false;
    QObject* popup = find(key);
    // Both waits share one budget: with 5000 ms and a popup that appears after 1200 ms, about 3800
    // ms are passed on for the opening.
    return popup ? waitOpened(popup, opened, int(qMax<qint64>(0, deadline.remainingTime()))) : !opened;
}

bool SceneDriver::chooseRow(QQuickItem* combo, int row) const
{
    if (!combo || !waitUntil([&] { return combo->property("count").toInt() > row; }, 10000) || !click(combo))
        return false;
    QObject* popup = combo->property("popup").value<QObject*>();
    if (!waitOpened(popup))
        return false;
    // Read only once the list is open, since a closed box has no highlighted row. For row 3 with
    // row 1 highlighted this gives 2, two presses of Down; for row 0 with row 2 highlighted it
    // gives -2, two presses of Up.
    const int steps = row - combo->property("highlightedIndex").toInt();
    for (int step = 0; step < qAbs(steps); ++step)
        QTest::keyClick(window_, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(window_, Qt::Key_Return);
    return waitOpened(popup, false) && combo->property("currentIndex").toInt() == row;
}

bool SceneDriver::click(QQuickItem* item) const
{
    if (!window_ || !item || !item->isVisible() || !item->isEnabled())
        return false;
    // Laid out in the next polish.
    waitUntil([item] { return item->width() > 0 && item->height() > 0; });
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool SceneDriver::isShown(const QString& key, const QString& suffix) const
{
    QObject* object = find(key, suffix);
    // Read as a property because popups and windows have "visible" too, without being items. An
    // object that does not exist counts as not shown.
    return object && object->property("visible").toBool();
}

bool SceneDriver::waitFrame() const
{
    if (!window_)
        return false;
    // The spy is connected before the update is requested, so the frame that follows cannot be
    // missed.
    QSignalSpy frames(window_.data(), &QQuickWindow::frameSwapped);
    window_->update();
    return frames.wait(testTimeout(5000));
}

bool SceneDriver::resizeWindow(int width, int height) const
{
    if (!window_)
        return false;
    window_->showNormal();
    window_->setGeometry(0, 0, width, height);
    const QSize size(width, height);
    // window_ is tested again on each pass, as the window may be destroyed while events are
    // handled.
    return waitUntil([this, size] { return window_ && window_->size() == size; }, testTimeout(5000)) &&
           waitFrame();
}

QString SceneDriver::screenshot(const QString& name) const
{
    const QString dir = qEnvironmentVariable("VARO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window_)
        return QString();
    QDir().mkpath(dir);
    const QString path = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    const QImage image = window_->grabWindow();
    if (image.isNull() || !image.save(path)) {
        qWarning() << "screenshot not written:" << path;
        return QString();
    }
    qInfo().noquote() << "screenshot:" << path;
    return path;
}

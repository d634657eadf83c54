/*
 * Signs guards in and out through the scene and keeps the reason of a failure as text. byPin() and
 * byCard() share one path: look the guard up in the demo data, sign out, give the credential, then
 * wait in waitSignedIn(). The SceneProgram and the SceneDriver are held by reference, so both must
 * outlive this object.
 */
#include "scenesignin.h"

#include "scenedriver.h"
#include "sceneprogram.h"
#include "securityqmlapp.h"
#include "testtimeout.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

SceneSignIn::SceneSignIn(SceneProgram& program, const SceneDriver& driver)
    : program_(program)
    , driver_(driver)
{}

bool SceneSignIn::fail(const QString& why)
{
    failure_ = why;
    return false;
}

// Stops at the first key it cannot click; the digits before it have been entered by then.
bool SceneSignIn::typePin(const QString& pin)
{
    failure_.clear();
    for (const QChar digit : pin) {
        if (!driver_.click(driver_.item("pinKeyPrefix", QString(digit))))
            return fail(QStringLiteral("the keypad's key %1 is not on screen").arg(digit));
    }
    return true;
}

bool SceneSignIn::signOut()
{
    failure_.clear();
    VezudedeQmlApp* app = program_.app();
    // Asked again right after closeSession(), so the session has to end within that call; only the
    // panel's return is waited for.
    if (app->isAuthorized())
        app->closeSession();
    if (app->isAuthorized())
        return fail(QStringLiteral("the session did not end"));
    // The keypad takes clicks only once the panel is on screen again.
    if (!QTest::qWaitFor([this] { return driver_.isShown("signInPanel"); }, testTimeout(timeoutMs)))
        return fail(QStringLiteral("the sign-in panel did not come back"));
    return true;
}

bool SceneSignIn::waitSignedIn(int authType)
{
    VezudedeQmlApp* app = program_.app();
    if (!QTest::qWaitFor([app] { return app->isAuthorized(); }, testTimeout(timeoutMs)))
        return fail(QStringLiteral("not signed in after %1 ms").arg(timeoutMs));
    // Checks the way as well, so a session opened by other means does not pass for the one asked
    // for.
    if (app->authType() != authType)
        return fail(QStringLiteral("signed in by way %1, not %2").arg(int(app->authType())).arg(authType));
    return true;
}

bool SceneSignIn::byPin(int guard)
{
    // Looked up before signing out, so a guard number the demo lacks leaves an open session as it
    // is.
    const QString pin = program_.guard(guard).value(QLatin1String("pin")).toString();
    if (pin.isEmpty())
        return fail(QStringLiteral("the demo has no guard %1").arg(guard));
    if (!signOut() || !typePin(pin))
        return false;
    return waitSignedIn(VaroQmlApp::PinCodeAuth);
}

bool SceneSignIn::byCard(int guard)
{
    const qint64 uid = program_.guard(guard).value(QLatin1String("card_uid")).toInteger();
    // A guard the demo lacks gives an empty object, whose missing number reads as 0.
    if (uid == 0)
        return fail(QStringLiteral("the demo has no guard %1").arg(guard));
    if (!signOut())
        return false;
    if (!program_.presentCard(uid))
        return fail(QStringLiteral("no reader of the program took the card"));
    return waitSignedIn(VaroQmlApp::CardAuth);
}

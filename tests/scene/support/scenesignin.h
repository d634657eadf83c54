#pragma once

#include <QString>

class SceneDriver;
class SceneProgram;

// Signs a demo guard in through the scene as a guard does it: the digits of the sign-in panel's keypad, or
// the guard's card on the simulated reader. Each step returns false and says why in failure(), so a test
// checks it with QVERIFY2(signIn.byCard(1), qPrintable(signIn.failure())) and stops there.
class SceneSignIn
{
public:
    SceneSignIn(SceneProgram& program, const SceneDriver& driver);

    // Clicks the keypad's digits; false when a key is not on screen and enabled.
    bool typePin(const QString& pin);
    // Ends a session that is open, then signs the demo guard in (guards count from 1) and waits until the
    // program says so, with the way of signing in that was used.
    bool byPin(int guard = 1);
    bool byCard(int guard = 1);
    // Ends the session and waits for the sign-in panel.
    bool signOut();

    QString failure() const { return failure_; }

    static constexpr int timeoutMs = 10000;

private:
    bool fail(const QString& why);
    bool waitSignedIn(int authType);

    SceneProgram& program_;
    const SceneDriver& driver_;
    QString failure_;
};

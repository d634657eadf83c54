import QtQuick
import QtTest
import Backend 1.0

Item {
    id: root
    width: 400
    height: 300

    // Keeps the scene drawing and its animation clock running, as a journal under a stream of passages does.
    Rectangle {
        id: mover
        width: 20
        height: 20
        color: "steelblue"
        NumberAnimation on x { from: 0; to: 380; duration: 200; loops: Animation.Infinite }
    }

    WallClockTimer {
        id: timer
        property double startedAt: 0
        property var firedAt: []
        interval: 400
        onTriggered: firedAt.push(Date.now() - startedAt)
    }

    // Starts itself at the start of the scene, as the footer's clock does, and starts again from its handler.
    WallClockTimer {
        id: selfRestarting
        property int fired: 0
        interval: 50
        running: true
        onTriggered: {
            if (running)
                fired = -1000 // a single shot is still running in its own handler
            else if (++fired < 3)
                restart()
        }
    }

    TestCase {
        name: "WallClockTimer"
        when: windowShown

        function init() {
            timer.stop()
            timer.repeat = false
            timer.interval = 400
            timer.firedAt = []
        }

        function startTimer() {
            timer.startedAt = Date.now()
            timer.start()
        }

        function test_neverEarlyWhileTheSceneAnimates() {
            startTimer()
            verify(timer.running)
            tryVerify(function () { return timer.firedAt.length === 1 }, 3000)
            verify(timer.firedAt[0] >= 400, "fired after " + timer.firedAt[0] + " ms")
            verify(!timer.running)
        }

        function test_restartCountsFromNow() {
            startTimer()
            wait(250)
            timer.restart()
            const restartedAt = Date.now()
            tryVerify(function () { return timer.firedAt.length === 1 }, 3000)
            verify(Date.now() - restartedAt >= 400)
            compare(timer.firedAt.length, 1)
        }

        function test_stopCancels() {
            startTimer()
            wait(100)
            timer.stop()
            wait(500)
            compare(timer.firedAt.length, 0)
        }

        function test_repeatKeepsRunning() {
            timer.interval = 100
            timer.repeat = true
            startTimer()
            tryVerify(function () { return timer.firedAt.length >= 3 }, 3000)
            verify(timer.running)
            for (let i = 0; i < timer.firedAt.length; ++i)
                verify(timer.firedAt[i] >= 100 * (i + 1), "tick " + i + " after " + timer.firedAt[i] + " ms")
        }

        function test_singleShotCanStartAgainFromItsHandler() {
            tryCompare(selfRestarting, "fired", 3, 3000)
            verify(!selfRestarting.running)
        }
    }
}

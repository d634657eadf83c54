#pragma once

#include <QJsonObject>
#include <QString>

// Named failure modes of the stand-in server, armed from the control interface so that each fault test is one
// call: the next `count` replies on the chosen channel are slow, an error, malformed, never sent, the
// connection is dropped instead, or (HTTP only) a huge body of `size_mb` megabytes is streamed in its place,
// with its length announced ("huge_announced") or chunked without one ("huge"). A count of 0 keeps the fault
// until it is cleared.
class FaultSwitch
{
public:
    enum class Mode
    {
        None,
        Slow,
        Error,
        Malformed,
        Silent,
        Disconnect,
        Huge,
        HugeAnnounced
    };
    enum class Channel
    {
        All,
        Http,
        WebSocket
    };

    struct Fault
    {
        Mode mode = Mode::None;
        int delayMs = 0;
        qint64 bodyBytes = 0;
    };

    static constexpr int defaultSlowDelayMs = 3000;
    static constexpr qint64 defaultHugeBodyMb = 300;

    void arm(Mode mode, int count, Channel channel, int delayMs);
    void clear();
    // The size of a huge body; armed with the mode.
    void setBodyBytes(qint64 bytes) { bodyBytes_ = bytes; }

    // Consumes one fault for a reply about to be sent on `channel`.
    Fault take(Channel channel);

    // True while the server is told to stop answering altogether; notifications are held back then as well.
    bool isSilentForever() const;

    QJsonObject state() const;

    static bool modeFromName(const QString& name, Mode* mode);
    static QString modeName(Mode mode);
    static bool channelFromName(const QString& name, Channel* channel);
    static QString channelName(Channel channel);

private:
    Mode mode_ = Mode::None;
    Channel channel_ = Channel::All;
    int remaining_ = 0;
    int delayMs_ = 0;
    qint64 bodyBytes_ = 0;
    bool forever_ = false;
};

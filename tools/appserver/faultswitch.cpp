/*
 * Holds at most one armed fault, which take() hands out reply by reply until its count runs out,
 * when the switch disarms itself. Arming again replaces the mode, count, channel and delay. The
 * name tables translate between the enums and the texts of the control interface.
 */
#include "faultswitch.h"

namespace {
struct ModeName
{
    FaultSwitch::Mode mode;
    const char* name;
};
// Both lookups scan this table, so a new Mode needs an entry here; without one modeName() returns
// an empty text.
const ModeName modeNames[] = {
    {FaultSwitch::Mode::None, "none"},     {FaultSwitch::Mode::Slow, "slow"},
    {FaultSwitch::Mode::Error, "error"},   {FaultSwitch::Mode::Malformed, "malformed"},
    {FaultSwitch::Mode::Silent, "silent"}, {FaultSwitch::Mode::Disconnect, "disconnect"},
    {FaultSwitch::Mode::Huge, "huge"},     {FaultSwitch::Mode::HugeAnnounced, "huge_announced"}};
} // namespace

void FaultSwitch::arm(Mode mode, int count, Channel channel, int delayMs)
{
    mode_ = mode;
    channel_ = channel;
    // The body size is left alone here, but arming Mode::None ends in clear(), which resets it
    // too.
    forever_ = count <= 0;
    remaining_ = forever_ ? 0 : count;
    delayMs_ = delayMs > 0 ? delayMs : defaultSlowDelayMs;
    if (mode == Mode::None)
        clear();
}

void FaultSwitch::clear()
{
    mode_ = Mode::None;
    channel_ = Channel::All;
    remaining_ = 0;
    forever_ = false;
    delayMs_ = 0;
    bodyBytes_ = 0;
}

FaultSwitch::Fault FaultSwitch::take(Channel channel)
{
    if (mode_ == Mode::None)
        return {};
    // A reply on another channel goes out normally and does not use up the count.
    if (channel_ != Channel::All && channel_ != channel)
        return {};
    // Copied before clear() can wipe the fields. With a count of 2, the first call leaves 1 and
    // the second reaches 0, disarms the switch and still returns the fault.
    const Fault fault{mode_, delayMs_, bodyBytes_};
    if (!forever_ && --remaining_ <= 0)
        clear();
    return fault;
}

bool FaultSwitch::isSilentForever() const
{
    return mode_ == Mode::Silent && forever_;
}

QJsonObject FaultSwitch::state() const
{
    // A count of 0 is reported both for an endless fault and for a disarmed switch; the mode tells
    // them apart.
    return {{"mode", modeName(mode_)},
            {"channel", channelName(channel_)},
            {"count", forever_ ? 0 : remaining_},
            {"delay_ms", delayMs_},
            {"size_mb", double(bodyBytes_) / (1024 * 1024)}};
}

bool FaultSwitch::modeFromName(const QString& name, Mode* mode)
{
    for (const ModeName& entry : modeNames) {
        if (name == QLatin1String(entry.name)) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

QString FaultSwitch::modeName(Mode mode)
{
    for (const ModeName& entry : modeNames) {
        if (entry.mode == mode)
            return QString::fromLatin1(entry.name);
    }
    return QString();
}

bool FaultSwitch::channelFromName(const QString& name, Channel* channel)
{
    // A missing channel means all; an unknown name returns false and leaves the output untouched.
    if (name.isEmpty() || name == QLatin1String("all"))
        *channel = Channel::All;
    else if (name == QLatin1String("http"))
        *channel = Channel::Http;
    else if (name == QLatin1String("ws"))
        *channel = Channel::WebSocket;
    else
        return false;
    return true;
}

QString FaultSwitch::channelName(Channel channel)
{
    switch (channel) {
    case Channel::Http:
        return QStringLiteral("http");
    case Channel::WebSocket:
        return QStringLiteral("ws");
    case Channel::All:
        break;
    }
    return QStringLiteral("all");
}

/*
 * Declares the workstation's settings as Qt properties, so that QML and C++ read the same members
 * and follow the same signals. A plain setting is made of a getter, a setter, a change signal and
 * a member whose initializer is the default; a new one also needs its line in applyJsonSettings()
 * to be filled from the server. Grouped settings sit in three sub-objects, whose pointers stay the
 * same while their contents change. Loading, retries and notifications are inherited from the base
 * classes.
 */
#pragma once

#include "varobaseapiservicesettings.h"
#include "varoclientbuildinsettings.h"
#include "varoeventjournalsettings.h"
#include "varoguestsettings.h"
#include <QList>
#include <QUuid>

// The service settings of this guard workstation as the application server keeps them (docs/protocol.md,
// "Service settings"). Loaded by loadLastJsonSettings() and kept current: a "service_settings_changed"
// notification, or a reconnection to the server, brings the new values, and each value that really changes
// announces itself by its change signal. Until the first load the members hold the defaults below.
//
// JSON keys (defaults): "building_id", "zone_id" (null), "check_point_id_list", "statistic_zone_id_list"
// (empty), "max_session_timeout" (30 s), "default_page_timeout_ms" (300000), "is_hide_cursor" (false),
// "screen" (0), "is_full_screen" (true), "default_page_index" (0), "is_accept_close" (true), "has_readers"
// (true), "button1_disabled" .. "button4_disabled" (false), "default_check_point_id" (null),
// "can_open_check_point_by_pin_code" (false); objects "guest_settings", "event_journal_settings" and
// "client_build_in_settings" fill the sub-objects.
class VaroVezudedeApiSettings : public VaroBaseApiServiceSettings
{
    Q_OBJECT
    Q_PROPERTY(QObject* guestSettings READ guestSettingsObject CONSTANT)
    Q_PROPERTY(QObject* eventJournalSettings READ eventJournalSettingsObject CONSTANT)
    Q_PROPERTY(QObject* clientBuildInSettings READ clientBuildInSettingsObject CONSTANT)
    Q_PROPERTY(QUuid buildingId READ buildingId WRITE setBuildingId NOTIFY buildingIdChanged)
    Q_PROPERTY(QUuid zoneId READ zoneId WRITE setZoneId NOTIFY zoneIdChanged)
    Q_PROPERTY(QList<QUuid> checkPointIdList READ checkPointIdList WRITE setCheckPointIdList NOTIFY
                   checkPointIdListChanged)
    Q_PROPERTY(QList<QUuid> statisticZoneIdList READ statisticZoneIdList WRITE setStatisticZoneIdList NOTIFY
                   statisticZoneIdListChanged)
    Q_PROPERTY(int maxSessionTimeout READ maxSessionTimeout WRITE setMaxSessionTimeout NOTIFY
                   maxSessionTimeoutChanged)
    Q_PROPERTY(int defaultPageTimeoutMs READ defaultPageTimeoutMs WRITE setDefaultPageTimeoutMs NOTIFY
                   defaultPageTimeoutMsChanged)
    Q_PROPERTY(bool isHideCursor READ isHideCursor WRITE setIsHideCursor NOTIFY isHideCursorChanged)
    Q_PROPERTY(int screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(
        int defaultPageIndex READ defaultPageIndex WRITE setDefaultPageIndex NOTIFY defaultPageIndexChanged)
    Q_PROPERTY(bool isAcceptClose READ isAcceptClose WRITE setIsAcceptClose NOTIFY isAcceptCloseChanged)
    Q_PROPERTY(bool hasReaders READ hasReaders WRITE setHasReaders NOTIFY hasReadersChanged)
    Q_PROPERTY(
        bool button1Disabled READ button1Disabled WRITE setButton1Disabled NOTIFY button1DisabledChanged)
    Q_PROPERTY(
        bool button2Disabled READ button2Disabled WRITE setButton2Disabled NOTIFY button2DisabledChanged)
    Q_PROPERTY(
        bool button3Disabled READ button3Disabled WRITE setButton3Disabled NOTIFY button3DisabledChanged)
    Q_PROPERTY(
        bool button4Disabled READ button4Disabled WRITE setButton4Disabled NOTIFY button4DisabledChanged)
    Q_PROPERTY(QUuid defaultCheckPointId READ defaultCheckPointId WRITE setDefaultCheckPointId NOTIFY
                   defaultCheckPointIdChanged)
    Q_PROPERTY(bool canOpenCheckPointByPinCode READ canOpenCheckPointByPinCode WRITE
                   setCanOpenCheckPointByPinCode NOTIFY canOpenCheckPointByPinCodeChanged)
public:
    // Subscribes to changes through the base class but requests nothing: set serviceUuid() first,
    // then call loadLastJsonSettings().
    explicit VaroVezudedeApiSettings(QObject* parent = nullptr);

    // The getters can be called at any time; before the first load they return the defaults, which
    // for this ID is a null UUID. Use isLoaded() to tell a default from a loaded value.
    QUuid buildingId() const { return buildingId_; }
    QUuid zoneId() const { return zoneId_; }
    // Returns a copy, so editing the result does not change the settings. Pass the edited list to
    // setCheckPointIdList() instead.
    QList<QUuid> checkPointIdList() const { return checkPointIdList_; }
    QList<QUuid> statisticZoneIdList() const { return statisticZoneIdList_; }
    // In seconds, unlike defaultPageTimeoutMs(), so multiply by 1000 before giving it to a QTimer:
    // 30 becomes 30000.
    int maxSessionTimeout() const { return maxSessionTimeout_; }
    // Already in milliseconds; the default of 300000 is five minutes.
    int defaultPageTimeoutMs() const { return defaultPageTimeoutMs_; }
    bool isHideCursor() const { return isHideCursor_; }
    int screen() const { return screen_; }
    bool isFullScreen() const { return isFullScreen_; }
    int defaultPageIndex() const { return defaultPageIndex_; }
    bool isAcceptClose() const { return isAcceptClose_; }
    bool hasReaders() const { return hasReaders_; }
    // True means disabled, so a binding to an "enabled" property has to negate it.
    bool button1Disabled() const { return button1Disabled_; }
    bool button2Disabled() const { return button2Disabled_; }
    bool button3Disabled() const { return button3Disabled_; }
    bool button4Disabled() const { return button4Disabled_; }
    QUuid defaultCheckPointId() const { return defaultCheckPointId_; }
    bool canOpenCheckPointByPinCode() const { return canOpenCheckPointByPinCode_; }

    // applyJsonSettings() uses these setters too, so whatever is added to one of them also runs
    // when settings arrive from the server.
    void setBuildingId(const QUuid& value);
    void setZoneId(const QUuid& value);
    // Takes the complete new list; to add one ID, copy the current list, append to the copy and
    // pass that.
    void setCheckPointIdList(const QList<QUuid>& value);
    void setStatisticZoneIdList(const QList<QUuid>& value);
    // Accepts any int, including zero and negative numbers, so code that uses the value must cope
    // with them.
    void setMaxSessionTimeout(int value);
    void setDefaultPageTimeoutMs(int value);
    void setIsHideCursor(bool value);
    void setScreen(int value);
    void setIsFullScreen(bool value);
    void setDefaultPageIndex(int value);
    void setIsAcceptClose(bool value);
    void setHasReaders(bool value);
    void setButton1Disabled(bool value);
    void setButton2Disabled(bool value);
    void setButton3Disabled(bool value);
    void setButton4Disabled(bool value);
    void setDefaultCheckPointId(const QUuid& value);
    void setCanOpenCheckPointByPinCode(bool value);

    // Sub-objects, owned by this object and published to QML on their own.
    VaroGuestSettings* guestSettings() const { return guestSettings_; }
    // Typed access for C++ code. The pointer stays valid as long as this object lives, and the
    // caller must not delete it.
    VaroEventJournalSettings* eventJournalSettings() const { return eventJournalSettings_; }
    VaroClientBuildInSettings* clientBuildInSettings() const { return clientBuildInSettings_; }
    // The same objects as plain QObject pointers, the type their properties are declared with.
    // Those properties are CONSTANT because the pointers are not replaced after construction;
    // bindings follow the signals of the sub-object itself.
    QObject* guestSettingsObject() const { return guestSettings_; }
    QObject* eventJournalSettingsObject() const { return eventJournalSettings_; }
    QObject* clientBuildInSettingsObject() const { return clientBuildInSettings_; }

signals:
    // The signals carry no value, so a handler reads the getter. During a load they come one by
    // one in the order of applyJsonSettings(): a handler of buildingIdChanged() may still see the
    // old zoneId().
    void buildingIdChanged();
    void zoneIdChanged();
    void checkPointIdListChanged();
    void statisticZoneIdListChanged();
    void maxSessionTimeoutChanged();
    void defaultPageTimeoutMsChanged();
    void isHideCursorChanged();
    void screenChanged();
    void isFullScreenChanged();
    void defaultPageIndexChanged();
    void isAcceptCloseChanged();
    void hasReadersChanged();
    void button1DisabledChanged();
    void button2DisabledChanged();
    void button3DisabledChanged();
    void button4DisabledChanged();
    void defaultCheckPointIdChanged();
    void canOpenCheckPointByPinCodeChanged();

protected:
    // Called by the base class after lastJsonSettings() is updated and before settingsApplied(). A
    // further derived class must call this version from its own, or the members below stop
    // following the server.
    void applyJsonSettings(const QJsonObject& json) override;

private:
    // Null only until the constructor body has run. The three are children of this object, so they
    // need no delete.
    VaroGuestSettings* guestSettings_ = nullptr;
    VaroEventJournalSettings* eventJournalSettings_ = nullptr;
    VaroClientBuildInSettings* clientBuildInSettings_ = nullptr;
    // A null UUID stands for "not set"; check isNull() before using it in a request.
    QUuid buildingId_;
    QUuid zoneId_;
    QList<QUuid> checkPointIdList_;
    QList<QUuid> statisticZoneIdList_;
    // The initializers from here on hold until the server sends the key, and for good if it never
    // does. When changing one, change the list of defaults in the class comment as well.
    int maxSessionTimeout_ = 30;
    int defaultPageTimeoutMs_ = 300000;
    bool isHideCursor_ = false;
    // Starts at 0, as defaultPageIndex_ does, which suits a count from zero.
    int screen_ = 0;
    bool isFullScreen_ = true;
    int defaultPageIndex_ = 0;
    // True by default, so closing is accepted even when the settings could not be loaded.
    bool isAcceptClose_ = true;
    bool hasReaders_ = true;
    // All four start as false, so no button is disabled before the server says so.
    bool button1Disabled_ = false;
    bool button2Disabled_ = false;
    bool button3Disabled_ = false;
    bool button4Disabled_ = false;
    QUuid defaultCheckPointId_;
    // Off by default: opening by PIN code has to be switched on by the settings or by a call to
    // the setter.
    bool canOpenCheckPointByPinCode_ = false;
};

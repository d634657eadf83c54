pragma Singleton
import QtQuick

// Colours, fonts and sizes of the whole scene. Registered from C++ as module VaroStyle 1.0, type "Style", so a
// local copy of this file can restyle a workstation without a rebuild.
QtObject {
    readonly property real fontSizeN: 16
    readonly property real fontSizeCaption: 32
    readonly property real fontSizeXL: 20
    readonly property real fontSizeXS: 12
    readonly property real fontButtonDefaultSize: 24

    readonly property string fontFamilyNormal: "Microsoft Sans Serif"
    readonly property string fontFamilyCaption: "Microsoft Sans Serif"

    readonly property color colorPrimary: "#41cd52"
    readonly property color colorAccent: "#c0d447"
    readonly property color colorAttention: "#548235"
    readonly property color colorBackground: "#b7bb9f"
    readonly property color colorForeground: "#132540"
    readonly property color colorCaptionForeground: "#132540"
    readonly property color colorItemBackground: "#93c1de"
    readonly property color colorItemBusyBackground: "#b3403d"
    readonly property color colorItemEvenBackground: "#eff3ea"
    readonly property color colorItemHighlightBackground: "#558ED5"
    readonly property color hiberLinkColor: "#09b2f0"
    readonly property color colorHeaderBackground: "#f1f1ec"
}

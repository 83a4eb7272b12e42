import QtQuick

// The home screen's colours for one theme, shared by the sidebar and the
// dialogs. Each page makes one bound to the screen's dark mode.
QtObject {
    property bool dark: false

    readonly property bool isDark: dark
    readonly property color sidebarBackground: dark ? "#FF071426" : "#FFFFFAF6"
    readonly property color cardFill: dark ? "#0DFFFFFF" : "#08000000"
    readonly property color primaryText: dark ? "#FFFFFFFF" : "#CC000000"
    readonly property color secondaryText: dark ? "#99FFFFFF" : "#99000000"
    readonly property color hintText: dark ? "#66FFFFFF" : "#66000000"
    readonly property color divider: dark ? "#1FFFFFFF" : "#14000000"
    readonly property color inputBorder: dark ? "#1FFFFFFF" : "#14000000"
    readonly property color inputFill: dark ? "#FF030A15" : "#FFFFFFFF"
    readonly property color iconColor: dark ? "#FFFFFFFF" : "#FF000000"
    readonly property color logoMenuColor: dark ? "#99FFFFFF" : "#33000000"
    readonly property color actionFill: dark ? "#FFFFFAF6" : "#FF000000"
    readonly property color actionText: dark ? "#FF000000" : "#FFFFFFFF"
    readonly property color actionDisabledFill: dark ? "#33FFFFFF" : "#33000000"
    readonly property color actionDisabledText: dark ? "#CC000000" : "#FFFFFFFF"
    readonly property color dialogShadow: dark ? Qt.rgba(0, 0, 0, 0.34) : Qt.rgba(0, 0, 0, 0.18)
    // The red of the deletion link and button, the same in both themes.
    readonly property color deleteRed: "#FFB92A1D"
}

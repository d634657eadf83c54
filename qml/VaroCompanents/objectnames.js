.pragma library
// Names of the items that tests drive, in one place: the scene sets objectName from here and the scene tests read
// this file to find the items.

var names = {
    mainWindow: "mainWindow",
    pageStack: "pageStack",
    header: "header",
    footer: "footer",
    signInPanel: "signInPanel",
    pinField: "pinField",
    pinKeyPrefix: "pinKey_",        // followed by the key: pinKey_0 … pinKey_9, pinKey_<
    disconnectedPanel: "disconnectedPanel",
    disconnectedError: "disconnectedError",
    sessionNotice: "sessionNotice",
    errorDialog: "errorDialog",
    headerTitle: "headerTitle",
    headerInside: "headerInside",
    headerOperator: "headerOperator",
    signOutLink: "signOutLink",
    banner: "banner",
    issuePassButton: "issuePassButton",
    startGroupButton: "startGroupButton",
    checkPointsButton: "checkPointsButton",
    pageButtonPrefix: "pageButton_", // followed by the page button number 1 … 4
    visitorsLabel: "visitorsLabel",
    clockLabel: "clockLabel",
    dateLabel: "dateLabel",
    calendar: "calendar",
    calendarPopup: "calendarPopup",
    calendarNext: "calendarNext",
    calendarPrevious: "calendarPrevious",
    alertSound: "alertSound"
}

import QtQuick 2.3

// One of the program's alerts ("Warning", "Critical" or "Information" in `kind`): shows while
// its title in "currentJob" is not empty; "OK" clears the title, then announces `confirmed`.
// The program logged it when it raised it.
AlertBox {
    id: alert
    property string emptyTitleText: ""
    signal confirmed()

    readonly property string programTitle: {
        var t = currentJob["alert" + kind + "Title"];
        return t === undefined || t === null ? "" : String(t);
    }
    // Not a plain binding: "OK" closes the box by assignment, which would end a binding and keep
    // every later alert of the program hidden.
    Binding {
        target: alert
        property: "visible"
        value: alert.programTitle !== ""
    }
    iconName: kind === "Critical" ? "critical" : (kind === "Information" ? "information" : "warning")
    title: programTitle.trim() !== "" ? programTitle : ""
    message: {
        var m = currentJob["alert" + kind + "Message"];
        var text = m === undefined || m === null ? "" : String(m);
        return text === "" || programTitle.trim() === "" ? (emptyTitleText || text) : text;
    }
    onAccepted: {
        currentJob["alert" + kind + "Title"] = "";
        confirmed();
    }
}

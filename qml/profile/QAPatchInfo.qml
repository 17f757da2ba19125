import QtQuick 2.3
import "../misc"

// The patch under the mouse during quality control: reference against profile.
Rectangle {
    id: info
    visible: qaPatchInfo.visible === true
    width: props.u260
    height: column.height + props.u20
    radius: props.u5
    color: "#F2FFFFFF"
    border.color: "#B0BEC5"

    function value(key) {
        var v = qaPatchInfo[key];
        return v === undefined || v === null ? "" : String(v);
    }

    Column {
        id: column
        x: props.u10
        y: props.u10
        width: parent.width - props.u20
        spacing: props.u5
        Row {
            spacing: props.u10
            Column {
                width: props.u110
                VText { text: qsTr("Reference"); font.weight: Font.Medium }
                Rectangle { width: props.u110; height: props.u30; color: info.value("refColor") || "transparent" }
                VText { text: "L* " + info.value("refL") + "  a* " + info.value("refA") + "  b* " + info.value("refB"); font.pixelSize: props.FT_14; width: props.u110 }
                VText { text: "C* " + info.value("refC") + "  h " + info.value("refH"); font.pixelSize: props.FT_14 }
            }
            Column {
                width: props.u110
                VText { text: qsTr("Profile"); font.weight: Font.Medium }
                Rectangle { width: props.u110; height: props.u30; color: info.value("profColor") || "transparent" }
                VText { text: "L* " + info.value("profL") + "  a* " + info.value("profA") + "  b* " + info.value("profB"); font.pixelSize: props.FT_14; width: props.u110 }
                VText { text: "C* " + info.value("profC") + "  h " + info.value("profH"); font.pixelSize: props.FT_14 }
            }
        }
        VText {
            width: parent.width
            text: "ΔL " + info.value("delL") + "  Δa " + info.value("delA") + "  Δb " + info.value("delB") +
                  "  ΔC " + info.value("delC") + "  ΔH " + info.value("delH")
            font.pixelSize: props.FT_14
        }
        VText {
            width: parent.width
            text: "ΔE " + info.value("delE") + "   ⌀ " + info.value("avgDE") + "   max " + info.value("maxDE")
            font.weight: Font.Medium
        }
    }
}

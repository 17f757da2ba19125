import QtQuick 2.3
import CppZoomedArea 1.0
import "../misc"

// The magnifier of the colour picker: a round lens over the picked point showing the photograph
// around it enlarged, the point itself framed in the lens's middle under the mouse, and the picked
// colour beside the lens, where the area has room for it.
Item {
    id: picker
    anchors.fill: parent
    visible: qaColorPicker.visible === true
    readonly property int pointX: Number(qaColorPicker.x) || 0
    readonly property int pointY: Number(qaColorPicker.y) || 0

    Rectangle {
        id: lens
        objectName: "magnifierLens"
        // The zoomed area's middle on the point: its width is even, the ring as wide on each side.
        x: picker.pointX - width / 2
        y: picker.pointY - height / 2
        width: zoomed.width + 2 * border.width
        height: zoomed.height + 2 * border.width
        radius: width / 2
        color: "transparent"
        border.color: "#37474F"
        border.width: 2
        CppZoomedArea {
            id: zoomed
            objectName: "zoomedArea"
            anchors.centerIn: parent
        }
    }
    Rectangle {
        id: colour
        objectName: "pickedColour"
        // Beside the photograph, over the grey around it, nothing is picked: no colour to show.
        visible: zoomed.pixelRed !== ""
        readonly property bool below: lens.y + lens.height + props.u5 + height <= picker.height
        // Whole within the area, also where the lens stands at its edge.
        x: Math.max(0, Math.min(picker.width - width, picker.pointX - width / 2))
        y: below ? lens.y + lens.height + props.u5 : Math.max(0, lens.y - height - props.u5)
        width: figures.width + 2 * props.u10
        height: figures.height + 2 * props.u5
        radius: props.u5
        color: "white"
        border.color: "#B0BEC5"
        Row {
            id: figures
            anchors.centerIn: parent
            spacing: props.u10
            Rectangle {
                objectName: "pickedColourSwatch"
                anchors.verticalCenter: parent.verticalCenter
                width: props.u25
                height: props.u25
                radius: props.u5
                // "#" and alpha, red, green, blue: a colour as the screens take it.
                color: zoomed.pixelColor === "" ? "transparent" : zoomed.pixelColor
                border.color: "#B0BEC5"
            }
            VText {
                objectName: "pickedColourHex"
                anchors.verticalCenter: parent.verticalCenter
                // Opaque always: the alpha digits say nothing to the user.
                text: "#" + zoomed.pixelColor.substring(3)
                font.pixelSize: props.FT_14
            }
            VText {
                objectName: "pickedColourPercent"
                anchors.verticalCenter: parent.verticalCenter
                text: "R " + zoomed.pixelRed + "   G " + zoomed.pixelGreen + "   B " + zoomed.pixelBlue
                font.pixelSize: props.FT_14
            }
        }
    }
}

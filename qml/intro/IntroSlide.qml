import QtQuick 2.3
import "../misc"

// One headed slide of the intro.
Item {
    id: slide
    property string heading: ""
    property string picture: ""
    VText {
        id: head
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: slide.heading
        font.family: "Georgia"
        font.pixelSize: props.FT_24
    }
    Image {
        anchors.top: head.bottom
        anchors.topMargin: props.u10
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        height: width * 2 / 3
        fillMode: Image.PreserveAspectFit
        source: slide.picture
        smooth: true
        asynchronous: true
    }
}

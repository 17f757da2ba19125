import QtQuick 2.3
import "../misc"

// A camera profile (DCP) or a Capture One profile from raw shots.
Row {
    spacing: 0
    VButton {
        objectName: "outputDcp"
        text: qsTr("DCP")
        width: props.u70
        height: props.u30
        checked: currentJob.isC1InsteadOfDCP !== true
        onClicked: currentJob.isC1InsteadOfDCP = false
    }
    VButton {
        objectName: "outputC1"
        text: qsTr("C1")
        width: props.u70
        height: props.u30
        checked: currentJob.isC1InsteadOfDCP === true
        onClicked: currentJob.isC1InsteadOfDCP = true
    }
}

import QtQuick 2.3

// Text in the screens' font; long texts are cut with an ellipsis rather than overflowing. Shown
// as typed: a name holding "<", ">" or "&" is no markup.
Text {
    textFormat: Text.PlainText
    font.family: "Roboto"
    font.pixelSize: props.FT_16
    color: "#37474F"
    elide: Text.ElideRight
}

import QtQuick 2.3
import QtTest 1.0
import "../../../qml/script.js" as Script

// The screens' script without the screens: selector lists and progress bars.
TestCase {
    name: "Script"

    function list(values) {
        var entries = [];
        for (var i = 0; i < values.length; ++i)
            entries.push(Script.entry(values[i][0], values[i][1], values[i][2]));
        return { entries: entries };
    }

    function test_labelFromValue_data() {
        return [
            { tag: "label of a value", value: "CIE_D50", expected: "CIE D50" },
            { tag: "label equal to value", value: "Custom Illuminants", expected: "Custom Illuminants" },
            { tag: "not found gives the value", value: "CIE_Q", expected: "CIE_Q" },
            { tag: "empty", value: "", expected: "" }
        ];
    }
    function test_labelFromValue(data) {
        compare(Script.getLabelFromValue(Script.getListFromName("cbICCIlluminant"), data.value), data.expected);
        compare(Script.getLabelFromValue(null, data.value), data.value);
    }

    function test_targetPicture_data() {
        return [
            { tag: "a plain name", name: "Studio 5", index: 1, expected: "image://targets/Studio%205.1" },
            { tag: "markup and signs", name: "R&D <1> #2", index: 0,
              expected: "image://targets/R%26D%20%3C1%3E%20%232.0" },
            { tag: "no name, no picture", name: "", index: 0, expected: "" },
            { tag: "undefined name", name: undefined, index: 0, expected: "" }
        ];
    }
    function test_targetPicture(data) {
        compare(Script.targetPicture(data.name, data.index), data.expected);
    }

    function test_workingTargetPicture_data() {
        return [
            { tag: "the chart names the picture", name: "ColorChecker Classic", index: 1,
              expected: "image://targets/current/1/ColorChecker%20Classic" },
            { tag: "signs and a slash", name: "R&D/2 #3", index: 0,
              expected: "image://targets/current/0/R%26D%2F2%20%233" },
            { tag: "no chart, no picture", name: "", index: 0, expected: "" },
            { tag: "undefined chart", name: undefined, index: 0, expected: "" }
        ];
    }
    function test_workingTargetPicture(data) {
        compare(Script.workingTargetPicture(data.name, data.index), data.expected);
    }

    function test_modifiedSetName_data() {
        return [
            { tag: "a set is marked", name: "Studio", expected: "Studio (*)" },
            { tag: "marked once", name: "Studio (*)", expected: "Studio (*)" },
            { tag: "no set, no mark", name: "", expected: "" },
            { tag: "undefined", name: undefined, expected: "" }
        ];
    }
    function test_modifiedSetName(data) {
        compare(Script.modifiedSetName(data.name), data.expected);
    }

    function test_plainSetName_data() {
        return [
            { tag: "a modified set", name: "Studio set (*)", expected: "Studio set" },
            { tag: "a set as stored", name: "Studio set", expected: "Studio set" },
            { tag: "a mark without its blank is part of the name", name: "Studio(*)", expected: "Studio(*)" },
            { tag: "no set", name: "", expected: "" },
            { tag: "undefined", name: undefined, expected: "" }
        ];
    }
    function test_plainSetName(data) {
        compare(Script.plainSetName(data.name), data.expected);
        compare(Script.plainSetName(Script.modifiedSetName(data.name)), Script.plainSetName(data.name));
    }

    function test_isTiffPath_data() {
        return [
            { tag: "tif", path: "/shots/chart.tif", expected: true },
            { tag: "tiff in capitals", path: "C:/shots/CHART.TIFF", expected: true },
            { tag: "three characters", path: "abc", expected: false },
            { tag: "four characters", path: "abcd", expected: false },
            { tag: "five characters", path: "abcde", expected: false },
            { tag: "the ending alone", path: ".tif", expected: true },
            { tag: "tif inside the name", path: "/shots/a.tif.dng", expected: false },
            { tag: "tiffs", path: "/shots/chart.tiffs", expected: false },
            { tag: "no dot", path: "/shots/charttif", expected: false },
            { tag: "empty", path: "", expected: false },
            { tag: "undefined", path: undefined, expected: false }
        ];
    }
    function test_isTiffPath(data) {
        compare(Script.isTiffPath(data.path), data.expected);
    }

    function test_modelWidth_data() {
        return [
            { tag: "short entries", entries: [["A"], ["B"]], expected: 4 },
            { tag: "longest label", entries: [["x", "Longer label"]], expected: 12 },
            { tag: "longest value", entries: [["a value of 15ch", "v"]], expected: 15 },
            { tag: "no entries", entries: [], expected: 4 }
        ];
    }
    function test_modelWidth(data) {
        compare(Script.modelWidth(list(data.entries)), data.expected);
    }

    function test_listOffset_data() {
        return [
            { tag: "none", count: 0, expected: 1 },
            { tag: "one", count: 1, expected: 0 },
            { tag: "two", count: 2, expected: 1 },
            { tag: "three", count: 3, expected: 1 },
            { tag: "four", count: 4, expected: 2 },
            { tag: "twelve", count: 12, expected: 2 }
        ];
    }
    function test_listOffset(data) {
        var values = [];
        for (var i = 0; i < data.count; ++i)
            values.push(["v" + i]);
        compare(Script.listOffset(list(values)), data.expected);
    }

    function test_defaultValue() {
        compare(Script.defaultValue(Script.getListFromName("cbICCIlluminant")), "Standard Illuminants");
        compare(Script.defaultValue(list([["a"], ["", "Label", "child"], ["c", "C", "other"]])), "Label");
        compare(Script.defaultValue(list([["a"], ["b"]])), "");
    }

    function test_customIlluminants_data() {
        return [
            { tag: "two", text: "A|B", expected: ["A", "B"] },
            { tag: "empty", text: "", expected: [] },
            { tag: "empty part dropped", text: "A||B", expected: ["A", "B"] }
        ];
    }
    function test_customIlluminants(data) {
        var l = Script.makeCustomIlluminantsList(data.text);
        var values = [];
        for (var i = 0; i < l.entries.length; ++i) {
            values.push(l.entries[i].value);
            compare(l.entries[i].label, l.entries[i].value);
        }
        compare(values, data.expected);
    }

    function test_staticLists() {
        compare(Script.getListFromName("cbcameraIlluminant").title, "TEMPERATURE");
        compare(Script.getListFromName("illuminants_fluorecent").entries.length, 12);
        compare(Script.getListFromName("profileTypeC1").entries.length, 5);
        compare(Script.getListFromName("observer").entries[1].value, "10-Degree");
        compare(Script.getListFromName("nothing"), null);
    }

    function test_progressBars_data() {
        return [
            { tag: "0", p: 0, bars: [0, 0, 0] },
            { tag: "32", p: 32, bars: [96, 0, 0] },
            { tag: "33", p: 33, bars: [99, 0, 0] },
            { tag: "34", p: 34, bars: [100, 3, 0] },
            { tag: "50", p: 50, bars: [100, 51, 0] },
            { tag: "66", p: 66, bars: [100, 99, 0] },
            { tag: "67", p: 67, bars: [100, 100, 3] },
            { tag: "99", p: 99, bars: [100, 100, 99] },
            { tag: "100", p: 100, bars: [100, 100, 100] },
            { tag: "beyond", p: 120, bars: [100, 100, 100] },
            { tag: "below", p: -5, bars: [0, 0, 0] }
        ];
    }
    function test_progressBars(data) {
        compare(Script.progressBars(data.p), data.bars);
    }

    function test_localPath() {
        compare(Script.localPath("file:///tmp/R%26D%20%C3%BC.dng"), "/tmp/R&D ü.dng");
        compare(Script.localPath("/plain/path.dng"), "/plain/path.dng");
    }
}

import QtQuick 2.3
import VelmorixLists 1.0
import QtTest 1.0
import "../../../qml/job"

// The screens' list models over texts shaped as the program writes them.
TestCase {
    name: "ListModels"

    readonly property string jobsText:
        "<?xml version='1.0' encoding='UTF-8'?>\n<jobs>\n" +
        "<job enabled='true'>\n<jobName>R&amp;D &lt;1&gt;</jobName>\n<targetsCount>2</targetsCount>\n" +
        "<calculationSet>Studio set</calculationSet>\n<currentTargetIndex>1</currentTargetIndex>\n" +
        "<target current='true'>\n    <name>ColorChecker 24</name>\n    <index>1</index>\n" +
        "    <isClone>false</isClone>\n    <model>Classic</model>\n    <profileType>ICC</profileType>\n" +
        "    <referenceName>CC24.txt</referenceName>\n    <referenceFolder>file:///refs</referenceFolder>\n" +
        "    <qcSet>Unknown</qcSet>\n    <targetIcon>file:///t/cc24.png</targetIcon>    <targetTint>blue</targetTint>" +
        "    <shotsCount>1</shotsCount>\n</target>\n" +
        "<targets>\n<target>\n    <name>A</name>\n    <index>0</index>\n</target>\n</targets>\n" +
        "<isC1InsteadOfDCP>false</isC1InsteadOfDCP>\n<profileType>DNG</profileType>\n" +
        "<qcSet>passed, mean ΔE 2000 3.1</qcSet>\n</job>\n" +
        "<job>\n<jobName>Café Ü</jobName>\n<targetsCount>1</targetsCount>\n<calculationSet>Unnamed</calculationSet>\n" +
        "<currentTargetIndex>0</currentTargetIndex>\n<isC1InsteadOfDCP>true</isC1InsteadOfDCP>\n</job>\n" +
        "<job enabled='true'>\n</job>\n" +
        "</jobs>\n"

    readonly property string targetsText:
        "<targets>\n" +
        "<target current='true'>\n    <name>ColorChecker 24</name>\n    <index>0</index>\n    <shotsCount>2</shotsCount>\n</target>\n" +
        "<target selected='true'>\n    <name>IT8</name>\n    <index>1</index>\n    <shotsCount>0</shotsCount>\n</target>\n" +
        "<target>\n    <name>Grau</name>\n    <index>2</index>\n    <shotsCount>0</shotsCount>\n</target>\n" +
        "</targets>\n"

    JobsModel { id: jobs }
    XmlListModel {
        id: targets
        query: "/targets/target"
        XmlRole { name: "current"; query: "boolean(@current)" }
        XmlRole { name: "selected"; query: "boolean(@selected)" }
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "shotsCount"; query: "shotsCount/number()" }
    }

    XmlListModel {
        id: settings
        query: "/expertSettings/*"
        XmlRole { name: "name"; query: "name/string()" }
        XmlRole { name: "index"; query: "index/number()" }
        XmlRole { name: "hasUnit"; query: "boolean(unit)" }
        XmlRole { name: "unit"; query: "unit/@name/string()" }
    }

    XmlListModel {
        id: info
        query: "/info/item"
        XmlRole { name: "name"; query: "name/string()"; isKey: true }
        XmlRole { name: "value"; query: "value/string()" }
    }
    Repeater {
        id: infoRows
        model: info
        delegate: Item { property string value: model.value }
    }
    function infoText(rows) {
        var text = "<info>\n";
        for (var i = 0; i < rows.length; ++i)
            text += "<item><name>" + rows[i][0] + "</name><value>" + rows[i][1] + "</value></item>\n";
        return text + "</info>\n";
    }

    // A list read again keeps the rows whose keys read as before, with their new values, so a
    // view keeps their delegates; rows that come or go between them are inserted or removed.
    // A list without keys makes every row anew.
    function test_keyedRowsAreKept() {
        info.xml = infoText([["CREATOR", ""], ["COMPANY", ""], ["CITY", ""]]);
        waitReady(info);
        var company = infoRows.itemAt(1);
        var city = infoRows.itemAt(2);
        info.xml = infoText([["CREATOR", "Ann"], ["COMPANY", ""], ["CITY", ""]]);
        waitReady(info);
        compare(info.count, 3);
        compare(infoRows.itemAt(0).value, "Ann");
        verify(infoRows.itemAt(1) === company, "the next row is made anew");
        verify(infoRows.itemAt(2) === city);

        info.xml = infoText([["CREATOR", "Ann"], ["WEBSITE", "w"], ["COMPANY", "Lab"], ["CITY", ""]]);
        waitReady(info);
        compare(info.count, 4);
        compare(infoRows.itemAt(1).value, "w");
        verify(infoRows.itemAt(2) === company);
        compare(infoRows.itemAt(2).value, "Lab");
        info.xml = infoText([["CREATOR", "Ann"], ["CITY", "x"]]);
        waitReady(info);
        compare(info.count, 2);
        verify(infoRows.itemAt(1) === city);
        compare(infoRows.itemAt(1).value, "x");
        info.xml = infoText([["CITY", "x"], ["CREATOR", "Ann"]]);
        waitReady(info);
        compare([info.get(0).name, info.get(1).name], ["CITY", "CREATOR"]);

        info.roles[0].isKey = false;
        waitReady(info);
        var first = infoRows.itemAt(0);
        info.xml = infoText([["CITY", "y"], ["CREATOR", "Ann"]]);
        waitReady(info);
        verify(infoRows.itemAt(0) !== first, "a list without keys keeps a row");
        info.roles[0].isKey = true;
        waitReady(info);
    }

    // A list reads its text when the event loop next runs, on the GUI thread: no other thread,
    // however starved on a busy machine, stands between a change and the rows.
    function waitReady(model) {
        compare(model.status, XmlListModel.Loading);
        wait(0);
        compare(model.status, XmlListModel.Ready);
    }

    function test_jobs() {
        jobs.xml = jobsText;
        waitReady(jobs);
        compare(jobs.count, 3);
        var first = jobs.get(0);
        compare(first.jobName, "R&D <1>");
        compare(first.enabled, true);
        compare(first.modelName, "Classic");
        compare(first.referenceName, "CC24.txt");
        compare(first.calculationSet, "Studio set");
        // The job's own kind and quality result, not its current target's placeholders.
        compare(first.profileType, "DNG");
        compare(first.qcSet, "passed, mean ΔE 2000 3.1");
        compare(first.targetTint, "blue");
        compare(first.targetsCount, 2);
        compare(first.currentTargetIndex, 1);
        compare(first.isC1InsteadOfDCP, "false");
        var second = jobs.get(1);
        compare(second.jobName, "Café Ü");
        compare(second.enabled, false);
        compare(second.isC1InsteadOfDCP, "true");
        compare(second.modelName, "");
        // A job without targets has no name element: an empty name, not a missing row.
        compare(jobs.get(2).jobName, "");
        compare(jobs.get(2).enabled, true);
    }

    function test_emptyJobs() {
        jobs.xml = "<?xml version='1.0' encoding='UTF-8'?>\n<jobs>\n</jobs>\n";
        waitReady(jobs);
        compare(jobs.count, 0);
    }

    // Any element under the root is a row for "*"; a missing element is an empty string, a missing
    // number undefined, and a role reads through attributes.
    function test_wildcardRowsAndMissingValues() {
        settings.xml = "<expertSettings><itemWhite><name>White</name><index>3</index>" +
                       "<unit name='K'/></itemWhite><itemBlack><index> 4 </index></itemBlack>" +
                       "<itemBad><index>four</index></itemBad></expertSettings>";
        waitReady(settings);
        compare(settings.count, 3);
        compare(settings.get(0).name, "White");
        compare(settings.get(0).index, 3);
        compare(settings.get(0).hasUnit, true);
        compare(settings.get(0).unit, "K");
        compare(settings.get(1).name, "");
        compare(settings.get(1).index, 4);
        compare(settings.get(1).hasUnit, false);
        verify(isNaN(settings.get(2).index));
        settings.query = "/expertSettings/itemBlack";
        waitReady(settings);
        compare(settings.count, 1);
        settings.query = "/expertSettings";
        waitReady(settings);
        compare(settings.count, 1);
        compare(settings.get(0).index, undefined);
        settings.query = "/expertSettings/*";
        waitReady(settings);
    }

    // The old rows stay while a change waits to be read; the text read last is the one shown, and
    // no text, a text that is no XML and a query of another form leave no rows.
    function test_changesAndFaults() {
        settings.xml = "<expertSettings><a><name>A</name></a></expertSettings>";
        waitReady(settings);
        settings.xml = "<expertSettings><b><name>B</name></b><c><name>C</name></c></expertSettings>";
        settings.xml = "<expertSettings><d><name>D</name></d></expertSettings>";
        compare(settings.count, 1);
        compare(settings.get(0).name, "A");
        waitReady(settings);
        compare(settings.count, 1);
        compare(settings.get(0).name, "D");
        compare(settings.get(5).name, undefined);

        settings.xml = "";
        compare(settings.status, XmlListModel.Loading);
        wait(0);
        compare(settings.status, XmlListModel.Null);
        compare(settings.count, 0);
        settings.xml = "<expertSettings><a>";
        wait(0);
        compare(settings.status, XmlListModel.Error);
        compare(settings.count, 0);
        settings.xml = "<expertSettings><a><name>A</name></a></expertSettings>";
        settings.query = "expertSettings/a[1]";
        wait(0);
        compare(settings.status, XmlListModel.Error);
        compare(settings.count, 0);
        settings.query = "/expertSettings/*";
        waitReady(settings);
        compare(settings.count, 1);
    }

    function test_targets() {
        targets.xml = targetsText;
        waitReady(targets);
        compare(targets.count, 3);
        var expected = [[true, false, 0, "ColorChecker 24", 2], [false, true, 1, "IT8", 0],
                        [false, false, 2, "Grau", 0]];
        for (var i = 0; i < expected.length; ++i) {
            var row = targets.get(i);
            compare([row.current, row.selected, row.index, row.name, row.shotsCount], expected[i], "row " + i);
        }
    }
}

/*
 * Checks how a chart target is built from a reference text and a definition text. The order of
 * calls matters: loadReferenceFromISO12642 with index 1 inspects the reference and sets the
 * expected patch count, loadDefinition creates the patches and compares its coded count with that,
 * and index 2 then fills in Lab, XYZ or spectral values. Some tests make these calls one by one to
 * stop at a given stage, others go through Chart::load. Expected values come from literals, from a
 * file read separately through It8File, from the spec2cie program and from a published table.
 */
#include "ArgyllTi3.h"
#include "CGATSCleaner.h"
#include "ChartTexts.h"
#include "ExternalTool.h"
#include "ISO12642_QFile_Scanner.h"
#include "Patch.h"
#include "PublishedCsv.h"
#include "Target.h"
#include "TempDir.h"
#include "TolvenarisFile_Parser.h"
#include "colorimetry/Spectrum.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests that need this file skip themselves when reading it gives an empty text.
const char* const kArgyllColorChecker = "/usr/share/color/argyll/ref/ColorChecker.cie";

// Compares one patch with one data row of the file. The file's numbers are narrowed to float
// before the comparison, so exact equality can be asked for: a decimal such as 37.99 differs
// between float and double.
void expectFileLab(const PatchIF& patch, const It8File& file, int row) {
    EXPECT_EQ(patch.lab(0), static_cast<float>(file.number(row, "LAB_L"))) << row;
    EXPECT_EQ(patch.lab(1), static_cast<float>(file.number(row, "LAB_A"))) << row;
    EXPECT_EQ(patch.lab(2), static_cast<float>(file.number(row, "LAB_B"))) << row;
}

TEST(TargetLoadingTest, ArgyllColorCheckerLoadsWithTheFilesLabValues) {
    const QString reference = readLatin1(kArgyllColorChecker);
    if (reference.isEmpty()) {
        GTEST_SKIP() << kArgyllColorChecker << " is absent (Debian package argyll-ref)";
    }
    const It8File file(kArgyllColorChecker);
    // The handle is checked before anything else uses it, since the row count and the names below
    // are read through it.
    ASSERT_NE(file.handle, nullptr);
    ASSERT_EQ(file.rows(), 24);

    Chart chart;
    ASSERT_EQ(chart.target.loadReferenceFromISO12642(reference, 1), TargetIF::Ok);
    // The count is known after the inspection alone, before any patch exists; loadDefinition needs
    // it for its comparison.
    EXPECT_EQ(chart.target.expectedPatchCount(), 24);
    ASSERT_EQ(chart.loadDefinition(fixture("colorchecker24_definition.txt")), TargetIF::Ok);
    EXPECT_EQ(chart.target.controlPatchCount(), 24);
    EXPECT_EQ(chart.target.noDeviceColours(), 0);
    ASSERT_EQ(chart.target.loadReferenceFromISO12642(reference, 2), TargetIF::Ok);
    ASSERT_EQ(chart.patchCount(), 24);
    for (int i = 0; i < 24; ++i) {
        const PatchIF& patch = *chart.target.patchAt(i);
        // Column 0 of the file's row holds the sample name, so this check ties patch i to row i
        // before the colours are compared.
        EXPECT_EQ(patch.name(), QString::fromLatin1(cmsIT8GetDataRowCol(file.handle, i, 0)));
        EXPECT_EQ(patch.control(), QStringLiteral("N"));
        EXPECT_FALSE(patch.hasSpectrum());
        expectFileLab(patch, file, i);
    }
    const PatchIF& darkSkin = *chart.target.patchAt(0);
    // The cast brings the value back to 0..255 where char is signed: 242 held in a signed 8-bit
    // char reads as -14.
    EXPECT_EQ(static_cast<unsigned char>(darkSkin.flag(0)), 115);
    EXPECT_EQ(static_cast<unsigned char>(darkSkin.flag(1)), 82);
    EXPECT_EQ(static_cast<unsigned char>(darkSkin.flag(2)), 68);
    EXPECT_EQ(static_cast<unsigned char>(chart.target.patchAt(18)->flag(2)), 242);
}

TEST(TargetLoadingTest, UnmeasuredPatchesGetNoReferenceAndKeepTheOrder) {
    const QString reference = readLatin1(kArgyllColorChecker);
    if (reference.isEmpty()) {
        GTEST_SKIP() << kArgyllColorChecker << " is absent (Debian package argyll-ref)";
    }
    const It8File file(kArgyllColorChecker);
    Chart chart;
    ASSERT_EQ(chart.load(reference, fixture("colorchecker24_definition_unmeasured.txt")),
              TargetIF::Ok);
    ASSERT_EQ(chart.patchCount(), 28);
    EXPECT_EQ(chart.target.controlPatchCount(), 24);
    // Advances only for measured patches, so it names the reference row that the next measured
    // patch should have taken.
    int row = 0;
    for (int i = 0; i < 28; ++i) {
        const PatchIF& patch = *chart.target.patchAt(i);
        SCOPED_TRACE(patch.name().toStdString());
        if (patch.control() == QStringLiteral("I")) {
            EXPECT_EQ(patch.type(), 1);
            EXPECT_EQ(patch.lab(0), 0.0f);
            EXPECT_EQ(patch.xyz(1), 0.0f);
            EXPECT_EQ(patch.spectrumStart(), 0);
            continue;
        }
        EXPECT_EQ(patch.name(), QString::fromLatin1(cmsIT8GetDataRowCol(file.handle, row, 0)));
        expectFileLab(patch, file, row);
        ++row;
    }
    // Shows that the loop met exactly 24 measured patches, leaving 4 with the code I.
    EXPECT_EQ(row, 24);
}

// Codes are matched as a whole and with regard to case: "n" and "GBW2" get type 0 and primary 0
// like the unknown "X", and none of the three is counted. "I" has a type of its own but is not
// counted either, so 12 of the 16 codes count.
TEST(TargetLoadingTest, ControlCodesGiveTypeAndPrimary) {
    struct Case {
        const char* code;
        int type;
        // Set by the codes PC to PB as 1 to 7 and by GBW as 8; GB shares type 2 with GBW but keeps
        // 0 here.
        int primary;
        bool counted;
    };
    const Case cases[] = {
        {"I", 1, 0, false}, {"N", 0, 0, true},   {"LC", 3, 0, true}, {"BK", 4, 0, true},
        {"GB", 2, 0, true}, {"GBW", 2, 8, true}, {"PC", 0, 1, true}, {"PM", 0, 2, true},
        {"PY", 0, 3, true}, {"PK", 0, 4, true},  {"PR", 0, 5, true}, {"PG", 0, 6, true},
        {"PB", 0, 7, true}, {"X", 0, 0, false},  {"n", 0, 0, false}, {"GBW2", 0, 0, false},
    };
    QStringList codes;
    int counted = 0;
    for (const Case& c : cases) {
        codes << QString::fromLatin1(c.code);
        counted += c.counted ? 1 : 0;
    }
    Chart chart;
    // The reference inspection was not run: the expected count 0 differs from the coded count.
    EXPECT_EQ(chart.loadDefinition(definition(codes)), TargetIF::PatchCountMismatch);
    // The mismatch status does not undo the load: the count and the 16 patches are there to be
    // checked, including those whose code is not counted.
    EXPECT_EQ(chart.target.controlPatchCount(), counted);
    EXPECT_EQ(chart.target.noDeviceColours(), 1);
    ASSERT_EQ(chart.patchCount(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < chart.patchCount(); ++i) {
        SCOPED_TRACE(cases[i].code);
        const PatchIF& patch = *chart.target.patchAt(i);
        EXPECT_EQ(patch.control(), QString::fromLatin1(cases[i].code));
        EXPECT_EQ(patch.type(), cases[i].type);
        EXPECT_EQ(patch.primary(), cases[i].primary);
        EXPECT_EQ(patch.flag(0), 0);
    }
}

// Device colours are taken as a set of three. Without RGB_B the values present for red and green
// are dropped too, and noDeviceColours becomes 1.
TEST(TargetLoadingTest, DeviceColoursNeedAllThreeColumnsInTheFirstRow) {
    struct Case {
        const char* what;
        QString columns;
        QStringList rows;
        int noDeviceColours;
        std::vector<int> firstPatchFlags;
        std::vector<int> secondPatchFlags;
    };
    // Finite values are cut to 0..255 and lose their fraction: -5 gives 0, 300 gives 255 and 7.9
    // gives 7. Values that are not finite give 0, so 1e999 does not end up at 255 as 300 does.
    const Case cases[] = {
        {"all three",
         "SAMPLE_ID CONTROL RGB_R RGB_G RGB_B",
         {"A \"N\" 10 20 30", "B \"N\" 255 0 128"},
         0,
         {10, 20, 30},
         {255, 0, 128}},
        {"clamped and truncated",
         "SAMPLE_ID CONTROL RGB_R RGB_G RGB_B",
         {"A \"N\" -5 300 7.9", "B \"N\" 1e999 nan -inf"},
         0,
         {0, 255, 7},
         {0, 0, 0}},
        {"no blue",
         "SAMPLE_ID CONTROL RGB_R RGB_G",
         {"A \"N\" 10 20", "B \"N\" 1 2"},
         1,
         {0, 0, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart;
        // The status is not checked because no reference was inspected: two counted patches
        // against an expected count of 0 are a mismatch, yet the patches are still made.
        chart.loadDefinition(chartText(c.columns, c.rows));
        ASSERT_EQ(chart.patchCount(), 2);
        EXPECT_EQ(chart.target.noDeviceColours(), c.noDeviceColours);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(static_cast<unsigned char>(chart.target.patchAt(0)->flag(k)),
                      c.firstPatchFlags[static_cast<size_t>(k)]);
            EXPECT_EQ(static_cast<unsigned char>(chart.target.patchAt(1)->flag(k)),
                      c.secondPatchFlags[static_cast<size_t>(k)]);
        }
    }
}

// When a reference has several kinds of columns, one kind is chosen for the whole chart: XYZ wins
// over Lab, and spectra win over Lab. The rows give each kind different numbers, so a wrong choice
// shows in the values.
TEST(TargetLoadingTest, ReferenceKindFollowsTheColumns) {
    enum Kind { Lab, XYZ, Spectral, None };
    struct Case {
        const char* what;
        QString columns;
        QString row; // the same for both patches
        // Selects which group of checks runs below; None stands for a reference without usable
        // colour columns.
        Kind kind;
        const char* prefix;
    };
    const Case cases[] = {
        {"Lab", "SAMPLE_ID LAB_L LAB_A LAB_B", "A 50 10 -20", Lab, ""},
        {"XYZ", "SAMPLE_ID XYZ_X XYZ_Y XYZ_Z", "A 20 30 40", XYZ, ""},
        {"XYZ before Lab", "SAMPLE_ID LAB_L LAB_A LAB_B XYZ_X XYZ_Y XYZ_Z", "A 50 10 -20 20 30 40",
         XYZ, ""},
        {"spectra before Lab", "SAMPLE_ID LAB_L LAB_A LAB_B R_400 R_410 R_420",
         "A 50 10 -20 0.5 0.5 0.5", Spectral, "R_"},
        // The clean-up pass gives every spectral column the prefix R_.
        {"SPECTRAL_", "SAMPLE_ID SPECTRAL_400 SPECTRAL_410 SPECTRAL_420", "A 0.5 0.5 0.5", Spectral,
         "R_"},
        {"nm_", "SAMPLE_ID nm_400 nm_410 nm_420", "A 0.5 0.5 0.5", Spectral, "R_"},
        {"RGB only", "SAMPLE_ID RGB_R RGB_G RGB_B", "A 1 2 3", None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart;
        const QString reference = chartText(c.columns, {c.row, c.row});
        const TargetIF::statusE status = chart.load(reference, definition({"N", "N"}));
        // The patches come from the definition, so they exist and hold zeros even though the
        // reference gave no colours.
        if (c.kind == None) {
            EXPECT_EQ(status, TargetIF::NoReferenceColours);
            EXPECT_EQ(chart.target.patchAt(0)->lab(0), 0.0f);
            continue;
        }
        ASSERT_EQ(status, TargetIF::Ok);
        EXPECT_EQ(chart.target.spectralPrefix(), QString::fromLatin1(c.prefix));
        for (int i = 0; i < 2; ++i) {
            const PatchIF& patch = *chart.target.patchAt(i);
            EXPECT_EQ(patch.hasSpectrum(), c.kind == Spectral);
            if (c.kind == Lab) {
                EXPECT_EQ(patch.lab(0), 50.0f);
                EXPECT_EQ(patch.lab(2), -20.0f);
            } else if (c.kind == XYZ) {
                EXPECT_EQ(patch.xyz(0), 20.0f);
                EXPECT_EQ(patch.xyz(2), 40.0f);
            } else {
                // The patch's range does not follow the columns: a reference with only 400, 410
                // and 420 still gives a spectrum from 400 to 700 in steps of 10.
                EXPECT_EQ(patch.spectrumStart(), 400);
                EXPECT_EQ(patch.spectrumEnd(), 700);
                EXPECT_EQ(patch.spectrumStep(), 10);
            }
        }
    }
}

// Each case stops at the stage where its status arises, and the patches made up to then must still
// hold zeros. A definition can fail after a good inspection, and a values load can fail after a
// good definition.
TEST(TargetLoadingTest, BadInputsGiveTheirStatusAndFillNothing) {
    const QString lab = QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B");
    const QString twoLab = chartText(lab, {"A 50 10 -20", "B 60 -5 5"});
    const QString refused = QStringLiteral("Tolvenaris vimbo qor Referenz File\n");
    struct Case {
        const char* what;
        QString reference;
        QString definition;
        unsigned index; // of the reference load that ends the case
        TargetIF::statusE status;
        // Whether definitionErrorText must hold a message. The status alone has to do for empty
        // texts, count mismatches and an index other than 1 or 2.
        bool errorText;
    };
    // The two mismatch cases differ in their cause: three reference sets against two coded
    // patches, and two sets against one, because the code X is not counted. With a single
    // wavelength there is no second column from which to work out a step.
    const Case cases[] = {
        {"empty definition", twoLab, QString(), 2, TargetIF::EmptyDefinition, false},
        {"empty reference", QString(), definition({"N", "N"}), 1, TargetIF::EmptyReference, false},
        {"refused reference", refused, definition({"N", "N"}), 1, TargetIF::ParseFailed, true},
        {"refused definition", twoLab, refused, 2, TargetIF::ParseFailed, true},
        {"more reference sets", chartText(lab, {"A 1 2 3", "B 1 2 3", "C 1 2 3"}),
         definition({"N", "N"}), 2, TargetIF::PatchCountMismatch, false},
        {"CONTROL outside the table", twoLab, definition({"N", "X"}), 2,
         TargetIF::PatchCountMismatch, false},
        {"no colour columns", chartText(QStringLiteral("SAMPLE_ID RGB_R"), {"A 1", "B 2"}),
         definition({"N", "N"}), 2, TargetIF::NoReferenceColours, true},
        {"index 3", twoLab, definition({"N", "N"}), 3, TargetIF::NoReferenceColours, false},
        {"index 0", twoLab, definition({"N", "N"}), 0, TargetIF::NoReferenceColours, false},
        // The step from the columns is (430 - 400) / 2 = 15, and R_415 does not exist.
        {"uneven wavelengths",
         chartText(QStringLiteral("SAMPLE_ID R_400 R_410 R_430"),
                   {"A 0.1 0.2 0.3", "B 0.1 0.2 0.3"}),
         definition({"N", "N"}), 2, TargetIF::NoReferenceColours, true},
        {"one wavelength", chartText(QStringLiteral("SAMPLE_ID R_400"), {"A 0.1", "B 0.2"}),
         definition({"N", "N"}), 2, TargetIF::NoReferenceColours, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart;
        TargetIF::statusE status = chart.target.loadReferenceFromISO12642(c.reference, 1);
        // Cases with index 1 end with the inspection, so their definition is never loaded.
        if (c.index != 1) {
            status = chart.loadDefinition(c.definition);
            // These cases end with the status of loadDefinition itself. For the others the
            // definition must load cleanly, otherwise the final status would not come from the
            // reference load under test.
            if (c.status != TargetIF::PatchCountMismatch && c.status != TargetIF::EmptyDefinition &&
                c.definition != refused) {
                ASSERT_EQ(status, TargetIF::Ok);
                status = chart.target.loadReferenceFromISO12642(c.reference, c.index);
            }
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(chart.target.definitionErrorText().isEmpty(), !c.errorText)
            << chart.target.definitionErrorText().toStdString();
        // A failed parse also clears what an earlier step had set: in "refused definition" the
        // good reference had already given an expected count of 2, which must be back at 0.
        if (c.status == TargetIF::ParseFailed) {
            EXPECT_EQ(chart.target.expectedPatchCount(), 0);
            EXPECT_EQ(chart.target.rows(), 0);
        }
        // Where no patch was made the loop has nothing to check; after a good definition it shows
        // that the failed values load left the patches untouched.
        for (PatchIF* patch : chart.owned) {
            EXPECT_EQ(patch->lab(0), 0.0f);
            EXPECT_EQ(patch->xyz(1), 0.0f);
            EXPECT_FALSE(patch->hasSpectrum());
        }
    }
}

// What the parser itself reports on the cleaned text.
QString parserMessage(const QString& text) {
    // The text takes the loader's route by hand: Latin-1 bytes, then the clean-up, then scanner
    // and parser. Without the clean-up the parser would see other input and its message might
    // differ from the loader's.
    const QByteArray bytes = text.toLatin1();
    const std::string cleaned = normalise(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                          static_cast<unsigned>(bytes.size()));
    QBuffer buffer;
    // The size is passed along, so the buffer gets the whole cleaned text and does not depend on a
    // terminating zero.
    buffer.setData(cleaned.data(), static_cast<int>(cleaned.size()));
    buffer.open(QIODevice::ReadOnly);
    ISO12642_QFile_Scanner scanner(&buffer);
    TolvenarisFile_Parser parser(&scanner);
    // A parser run returns 0 on success. The check is not a fatal one because ASSERT macros return
    // without a value, which a function returning QString cannot do.
    EXPECT_NE(parser.parse(), 0);
    return parser.errorText();
}

TEST(TargetLoadingTest, RefusedTextReportsTheParsersMessage) {
    const QString refused = QStringLiteral("Tolvenaris vimbo qor Referenz File\n");
    Chart chart;
    // Values other than zero are set first, so that the zeros checked at the end prove a reset and
    // not just the starting state.
    chart.target.setRows(4);
    chart.target.setColumns(6);
    ASSERT_EQ(chart.loadDefinition(refused), TargetIF::ParseFailed);
    EXPECT_FALSE(chart.target.definitionErrorText().isEmpty());
    EXPECT_EQ(chart.target.definitionErrorText(), parserMessage(refused));
    EXPECT_EQ(chart.target.rows(), 0);
    EXPECT_EQ(chart.target.columns(), 0);
}

// A reference value that is no finite number of sensible size refuses the reference, naming
// its data row, field and text; no patch takes a value of the refused reference.
TEST(TargetLoadingTest, BadReferenceValuesAreRefusedNamingRowAndField) {
    struct Case {
        const char* what;
        QString columns;
        QStringList rows;
        QString message;
    };
    const QString lab = QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B");
    const QString xyz = QStringLiteral("SAMPLE_ID XYZ_X XYZ_Y XYZ_Z");
    const QString spectral = QStringLiteral("SAMPLE_ID nm400 nm410");
    // Data rows are counted from 1, and the field carries its name after the clean-up, so nm410 is
    // reported as R_410. 1e39 fits a double but not a float, whose largest value is about 3.4e38,
    // while 1e999 is too large even for a double; both count as out of range.
    const Case cases[] = {
        {"NaN",
         lab,
         {"A 50 0 0", "B nan 0 0"},
         "reference data row 2, field LAB_L: \"nan\" is not a finite number"},
        {"infinity",
         lab,
         {"A 50 inf 0", "B 50 0 0"},
         "reference data row 1, field LAB_A: \"inf\" is not a finite number"},
        {"1e39",
         xyz,
         {"A 20 30 40", "B 20 30 1e39"},
         "reference data row 2, field XYZ_Z: \"1e39\" is out of range"},
        {"1e999",
         xyz,
         {"A 1e999 30 40", "B 20 30 40"},
         "reference data row 1, field XYZ_X: \"1e999\" is out of range"},
        {"text",
         spectral,
         {"A 0.5 abc", "B 0.5 0.5"},
         "reference data row 1, field R_410: \"abc\" is not a finite number"},
        {"empty",
         lab,
         {"A 50 0 0", "B 50 \"\" 0"},
         "reference data row 2, field LAB_A: \"\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString reference = chartText(c.columns, c.rows);
        Chart chart;
        // The inspection accepts the bad value; only the values load with index 2 refuses it.
        ASSERT_EQ(chart.target.loadReferenceFromISO12642(reference, 1), TargetIF::Ok);
        ASSERT_EQ(chart.loadDefinition(definition({"N", "N"})), TargetIF::Ok);
        EXPECT_EQ(chart.target.loadReferenceFromISO12642(reference, 2),
                  TargetIF::BadReferenceValue);
        EXPECT_EQ(chart.target.definitionErrorText(), c.message);
        // Patch 0 is checked too, although its own row can be good: with NaN in row 2, the 50 of
        // row 1 must not have been stored.
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(chart.target.patchAt(i)->hasSpectrum());
            EXPECT_EQ(chart.target.patchAt(i)->lab(0), 0.0f);
        }
    }
}

TEST(TargetLoadingTest, ReferenceWithFewerSetsLeavesTheLastPatchesAtZero) {
    // The values load does not compare counts: rows past the data read as zero.
    const QString reference =
        chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"), {"A 50 10 -20"});
    Chart chart;
    ASSERT_EQ(chart.target.loadReferenceFromISO12642(reference, 1), TargetIF::Ok);
    // One reference set against two coded patches gives the mismatch, but the patches stay, and
    // the next call can still fill them.
    ASSERT_EQ(chart.loadDefinition(definition({"N", "N"})), TargetIF::PatchCountMismatch);
    ASSERT_EQ(chart.target.loadReferenceFromISO12642(reference, 2), TargetIF::Ok);
    EXPECT_EQ(chart.target.patchAt(0)->lab(0), 50.0f);
    EXPECT_EQ(chart.target.patchAt(1)->lab(0), 0.0f);
}

TEST(TargetLoadingTest, LatinOneNamesSurvive) {
    // Quoted: the scanner keeps only ASCII name characters in bare words.
    const QString name = QString::fromLatin1("Gr\xfcn");
    const QString quoted = QLatin1Char('"') + name + QLatin1Char('"');
    const QString reference = chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"),
                                        {quoted + QStringLiteral(" 50 -40 30")});
    const QString definitionText =
        chartText(QStringLiteral("SAMPLE_ID CONTROL"), {quoted + QStringLiteral(" \"N\"")});
    Chart chart;
    ASSERT_EQ(chart.load(reference, definitionText), TargetIF::Ok);
    EXPECT_EQ(chart.target.patchAt(0)->name(), name);
    EXPECT_EQ(chart.target.patchAt(0)->lab(1), -40.0f);
}

// A reference written with decimal commas of every form loads with its values: "-,5" used to
// refuse the file, ",5" to read as 5.
TEST(TargetLoadingTest, ReferenceWithDecimalCommasOfEveryFormLoads) {
    const QString reference = chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"),
                                        {"A 0,5E+2 -,5 ,25", "B 9,5e1 -0,5e-1 +,5"});
    Chart chart;
    ASSERT_EQ(chart.load(reference, definition({"N", "N"})), TargetIF::Ok)
        << chart.target.definitionErrorText().toStdString();
    // Worked out by hand from the texts: 0,5E+2 is 50, -,5 is -0.5, 9,5e1 is 95 and -0,5e-1 is
    // -0.05. The comparison allows a few units in the last place because a value such as 0.05 has
    // no exact float form.
    const float expected[2][3] = {{50.0f, -0.5f, 0.25f}, {95.0f, -0.05f, 0.5f}};
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(chart.target.patchAt(i)->lab(c), expected[i][c]) << i << " " << c;
}

// Percent values are divided by 100, so 50 becomes 0.5, while 0.5 and even 3 are kept. A
// reflectance above 1 therefore does not by itself mean percent.
TEST(TargetLoadingTest, SpectraInPercentAreScaledAndFractionsKept) {
    struct Case {
        const char* what;
        const char* row;
        float expectedValue; // at 400 nm after loading
    };
    const Case cases[] = {
        {"percent", "A 50 50 50 50", 0.5f},
        {"fractions", "A 0.5 0.5 0.5 0.5", 0.5f},
        {"fractions up to 3", "A 3 3 3 3", 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Chart chart;
        const QString reference =
            chartText(QStringLiteral("SAMPLE_ID R_400 R_500 R_600 R_700"), {c.row});
        ASSERT_EQ(chart.load(reference, definition({"N"})), TargetIF::Ok);
        const PatchIF& patch = *chart.target.patchAt(0);
        ASSERT_TRUE(patch.hasSpectrum());
        EXPECT_EQ(patch.spectrumStart(), 400);
        EXPECT_EQ(patch.spectrumEnd(), 700);
        EXPECT_EQ(patch.spectrumStep(), 10);
        EXPECT_NEAR(patch.spectrum()->values()[0], c.expectedValue, 1e-6);
        // Index 15 is 400 + 15 * 10 = 550 nm, halfway between two given columns, so this value is
        // an interpolated one.
        EXPECT_NEAR(patch.spectrum()->values()[15], c.expectedValue, 1e-6);
        // A flat spectrum reflects the same share of the light at each wavelength, so Y is that
        // share of 100: 0.5 gives 50 and 3 gives 300.
        EXPECT_NEAR(patch.xyz(1), 100.0 * c.expectedValue, 0.05);
    }
}

// The block states a range from 700 down to 400, which cannot be walked with a step of +10. The
// range is then taken from the column names R_400 to R_700, and the flat 0.25 gives Y = 25.
TEST(TargetLoadingTest, BackwardRangeInTheTextGivesWayToTheColumns) {
    const QString block = QStringLiteral(
        "BEGIN_SPECTRUM SPECTRUM_START 700 SPECTRUM_END 400 SPECTRUM_INC 10 END_SPECTRUM\n");
    QString columns = QStringLiteral("SAMPLE_ID");
    QString row = QStringLiteral("A");
    for (int nm = 400; nm <= 700; nm += 10) {
        columns += QStringLiteral(" R_%1").arg(nm);
        row += QStringLiteral(" 0.25");
    }
    Chart chart;
    ASSERT_EQ(chart.load(chartText(columns, {row}, block), definition({"N"})), TargetIF::Ok);
    const PatchIF& patch = *chart.target.patchAt(0);
    ASSERT_TRUE(patch.hasSpectrum());
    EXPECT_EQ(patch.spectrumStart(), 400);
    EXPECT_EQ(patch.spectrumEnd(), 700);
    EXPECT_NEAR(patch.xyz(1), 25.0, 0.05);
}

// A German locale uses the decimal comma, and C functions such as strtod then stop at the point
// and read 52.25 as 52. The loaded values must not depend on that setting.
TEST(TargetLoadingTest, ReferenceLoadsTheSameUnderAGermanLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string behind the returned
    // pointer.
    const std::string saved = previous ? previous : "C";
    // A failed call returns null and leaves the locale as it was, so there is nothing to restore
    // before the skip.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    }
    Chart chart;
    const TargetIF::statusE status =
        chart.load(chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B R_400 R_410"),
                             {"A 52.25 -0.5 1.75 0.5 0.5"}),
                   definition({"N"}));
    const QString labOnly =
        chartText(QStringLiteral("SAMPLE_ID LAB_L LAB_A LAB_B"), {"A 52.25 -0.5 1.75"});
    // A second chart is needed for Lab: in the first one the spectra win over the Lab columns, so
    // the Lab numbers in its text are not the ones used.
    Chart labChart;
    const TargetIF::statusE labStatus = labChart.load(labOnly, definition({"N"}));
    // Restored before the first assertion, since a failing ASSERT returns from the test and would
    // leave the German locale to the tests that follow.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_EQ(status, TargetIF::Ok);
    // The text gives 0.5 at 400 and 410 nm only. Y = 50 means that the value also holds for the
    // wavelengths beyond them.
    EXPECT_NEAR(chart.target.patchAt(0)->xyz(1), 50.0, 0.05);
    ASSERT_EQ(labStatus, TargetIF::Ok);
    EXPECT_EQ(labChart.target.patchAt(0)->lab(0), 52.25f);
    EXPECT_EQ(labChart.target.patchAt(0)->lab(1), -0.5f);
    EXPECT_EQ(labChart.target.patchAt(0)->lab(2), 1.75f);
}

// Writes one reference row for each spectrum, named by its number from 1. The header has 36
// columns, from 380 to 730 nm in steps of 10, so each inner vector must hold 36 values in that
// order; the length is not checked here.
QString spectralReference(const std::vector<std::vector<float>>& spectra) {
    QString columns = QStringLiteral("SAMPLE_ID");
    for (int nm = 380; nm <= 730; nm += 10) {
        columns += QStringLiteral(" R_%1").arg(nm);
    }
    QStringList rows;
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        QString row = QString::number(i + 1);
        for (float value : spectra[i]) {
            // Nine significant digits are enough for a float to survive the way through text
            // unchanged.
            row += QLatin1Char(' ') + QString::number(static_cast<double>(value), 'g', 9);
        }
        rows << row;
    }
    return chartText(columns, rows);
}

// spec2cie interpolates the 10 nm samples and integrates them finely; the default context sums
// them against colour-matching functions sampled every 10 nm. On the saturated patches (red,
// yellow, blue) that costs up to about 0.4 CIE 1976 units, where 5 nm sampling agrees within
// 0.05 XYZ. A wrong column, order or scale is off by whole units.
constexpr double kSpec2cieTolerance = 0.5;

// The same spectra go two ways: through the loader into patches, and through a .ti3 file into
// spec2cie. The load and the prefix are checked first, so that part also runs where the program is
// not installed.
TEST(TargetLoadingTest, SpectralReferenceAgreesWithArgyllSpec2cie) {
    const std::vector<std::vector<float>> spectra = publishedSpectra10nm();
    ASSERT_EQ(spectra.size(), 24u);
    Chart chart;
    ASSERT_EQ(chart.load(spectralReference(spectra), definition(repeated("N", 24))), TargetIF::Ok);
    EXPECT_EQ(chart.target.spectralPrefix(), QStringLiteral("R_"));

    const std::string spec2cie = findProgram("spec2cie");
    if (spec2cie.empty()) {
        GTEST_SKIP() << "ArgyllCMS spec2cie is not installed";
    }
    TempDir dir;
    // Start 380 and step 10 must match the columns that spectralReference writes, or the two sides
    // would describe different spectra.
    const std::string input = dir.write("chart.ti3", argyllSpectralTi3(spectra, 380, 10));
    const std::string output = dir.file("chart_lab.ti3");
    // The illuminant D50 and the 1931 2 degree observer are named outright, because Lab values are
    // comparable only under the same conditions. The paths are quoted for the shell, and as the
    // output is thrown away, the exit status is what tells of a failure.
    const std::string command =
        spec2cie + " -n -i D50 -o 1931_2 '" + input + "' '" + output + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const It8File argyll(output);
    ASSERT_NE(argyll.handle, nullptr);
    ASSERT_EQ(argyll.rows(), 24);

    double largest = 0.0;
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i + 1);
        const PatchIF& patch = *chart.target.patchAt(i);
        ASSERT_TRUE(patch.hasSpectrum());
        // The columns run from 380 to 730, but the patch keeps only 400 to 700.
        EXPECT_EQ(patch.spectrumStart(), 400);
        EXPECT_EQ(patch.spectrumEnd(), 700);
        // The file's XYZ values are on a scale where white has Y = 100, whereas the D50 white used
        // for the conversion has Y = 1.
        const cmsCIEXYZ xyz = {argyll.number(i, "XYZ_X") / 100.0, argyll.number(i, "XYZ_Y") / 100.0,
                               argyll.number(i, "XYZ_Z") / 100.0};
        cmsCIELab expected;
        cmsXYZ2Lab(cmsD50_XYZ(), &expected, &xyz);
        const cmsCIELab ours = {patch.lab(0), patch.lab(1), patch.lab(2)};
        const double dE = cmsDeltaE(&ours, &expected);
        EXPECT_LT(dE, kSpec2cieTolerance);
        largest = std::max(largest, dE);
    }
    // Printed on success as well, so that the distance to the tolerance can be seen.
    std::printf("largest difference to spec2cie: %.3f CIE 1976 (tolerance %.2f)\n", largest,
                kSpec2cieTolerance);
}

// The published spectra and the maker's published L*a*b* are measurements of different charts,
// apart by up to 1.7 CIEDE2000: the tolerance is that of chart-to-chart variation, which a wrong
// column, scale or order exceeds by far.
TEST(TargetLoadingTest, SpectralReferenceAgreesWithThePublishedLabTable) {
    const PublishedCsv published =
        PublishedCsv::read("charts/colorchecker24_reference_lab_d50_before_nov2014.csv");
    ASSERT_EQ(published.rows.size(), 24u);
    // Scaled to percent before it is written, so this test also covers the division by 100 on
    // loading, unlike the spec2cie test, which writes fractions.
    std::vector<std::vector<float>> percent = publishedSpectra10nm();
    for (auto& spectrum : percent) {
        for (float& value : spectrum) {
            value *= 100.0f;
        }
    }
    Chart chart;
    ASSERT_EQ(chart.load(spectralReference(percent), definition(repeated("N", 24))), TargetIF::Ok);
    double total = 0.0;
    for (int i = 0; i < 24; ++i) {
        // Patches and table rows are matched by position alone; the text of column 3 names the row
        // in a failure message.
        SCOPED_TRACE(published.rows[static_cast<size_t>(i)][3]);
        const PatchIF& patch = *chart.target.patchAt(i);
        const cmsCIELab ours = {patch.lab(0), patch.lab(1), patch.lab(2)};
        const cmsCIELab reference = {published.number(static_cast<size_t>(i), "L"),
                                     published.number(static_cast<size_t>(i), "a"),
                                     published.number(static_cast<size_t>(i), "b")};
        const double dE = cmsCIE2000DeltaE(&ours, &reference, 1.0, 1.0, 1.0);
        EXPECT_LT(dE, 2.0);
        total += dE;
    }
    // The mean has a tighter limit than a single patch, which catches a shift common to the chart:
    // 24 patches each off by 1.5 would pass the limit of 2.0 but fail here.
    EXPECT_LT(total / 24.0, 1.2);
}

} // namespace

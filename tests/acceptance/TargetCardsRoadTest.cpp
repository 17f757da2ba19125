// Roads through the target cards and set tools of a new job in the program's real window: the
// page after the targets shows the picture of the chart chosen, also after going back and
// choosing another, and while the SAVE JOB question shows; a reference file that holds no
// reference of the chart is refused with its reason and the card keeps its reference; the set
// tools tell their purpose and refuse a name before asking.
#include "AcceptanceRoad.h"

#include <QPainter>
#include <QToolTip>

namespace {

const QString kClassic = QString::fromLatin1(kShippedCharts[0][0]);
const QString kDigitalSG = QString::fromLatin1(kShippedCharts[1][0]);
const QString kPictureJob = QStringLiteral("Chart Picture");

// The chart's own picture file, as the program installed it.
QString chartPicture(const QString& chart) {
    for (const auto& [name, file] : kShippedCharts) {
        if (chart == QLatin1String(name))
            return zv_Application::getTargetsPath() + QLatin1Char('/') + QLatin1String(file);
    }
    return QString();
}

class ChosenTargetShowsItsPicture : public WindowRoad {
protected:
    // Mean difference per channel (0..255) between what the screen shows of the picture item and
    // the chart's own picture laid on the page's colour at the painted size, both taken down to a
    // coarse grid of areas: the screen's scaling of fine patches differs from ours pixel by pixel.
    static double shownDistance(const QImage& screen, QQuickItem* item, const QString& chart) {
        const QSizeF painted(item->property("paintedWidth").toDouble(),
                             item->property("paintedHeight").toDouble());
        const QPointF corner = item->mapToScene(QPointF((item->width() - painted.width()) / 2,
                                                        (item->height() - painted.height()) / 2));
        const QRect area(corner.toPoint(), painted.toSize());
        const QColor page(QStringLiteral("#ECEFF1"));
        QImage expected(area.size(), QImage::Format_RGB32);
        expected.fill(page);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(expected.rect(), QImage(chartPicture(chart)));
        }
        // A question shown over the page darkens it: the page beside the picture tells how much.
        const QColor beside = screen.pixelColor(area.left() - 4, area.center().y());
        const double dim[] = {beside.redF() / page.redF(), beside.greenF() / page.greenF(),
                              beside.blueF() / page.blueF()};
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb c = expected.pixel(x, y);
                expected.setPixel(
                    x, y,
                    qRgb(int(qRed(c) * dim[0]), int(qGreen(c) * dim[1]), int(qBlue(c) * dim[2])));
            }
        }
        const QSize grid(16, 12);
        const auto coarse = [&grid](const QImage& image) {
            return image.convertToFormat(QImage::Format_RGB32)
                .scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        };
        expected = coarse(expected);
        // The painted area is placed to the pixel by the scene: a pixel either way is allowed.
        double best = 255.0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QImage shown = coarse(screen.copy(area.translated(dx, dy)));
                double sum = 0;
                for (int y = 0; y < grid.height(); ++y) {
                    for (int x = 0; x < grid.width(); ++x) {
                        const QRgb a = shown.pixel(x, y);
                        const QRgb b = expected.pixel(x, y);
                        sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b));
                    }
                }
                best = std::min(best, sum / (3.0 * grid.width() * grid.height()));
            }
        }
        return best;
    }
    // The first chosen target's picture on the page after the targets, once it is loaded, shows
    // `chart` and not `other`: compared in a screenshot kept as `name`.
    static ::testing::AssertionResult showsPictureOf(const QString& chart, const QString& other,
                                                     const char* name) {
        QQuickItem* picture = ui().shown(QStringLiteral("furtherTargetPicture_0"));
        if (!picture)
            return ::testing::AssertionFailure() << "no picture of the first target";
        if (!waitForEvent([&] { return picture->property("status").toInt() == 1; }))
            return ::testing::AssertionFailure() << "the picture never loaded"; // Image.Ready
        const QImage screen = keep(name);
        const double own = shownDistance(screen, picture, chart);
        const double another = shownDistance(screen, picture, other);
        if (own < 12.0 && own < another / 2)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "shown " << picture->property("source").toString().toStdString()
               << ": distance to " << chart.toStdString() << " " << own << ", to "
               << other.toStdString() << " " << another;
    }
};

// The 140-patch chart, then back and the 24-patch chart instead: each time the page after the
// targets shows the chart chosen.
TEST_F(ChosenTargetShowsItsPicture, Step1_ChosenThenAnother) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kDigitalSG));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    EXPECT_TRUE(showsPictureOf(kDigitalSG, kClassic, "picture-first-chart"));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherBack")));
    ASSERT_TRUE(ui().click(QStringLiteral("removeTarget_") + kDigitalSG));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kClassic));
    ASSERT_EQ(program->facade->currentJob.value("targetCount").toInt(), 1);
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    EXPECT_TRUE(showsPictureOf(kClassic, kDigitalSG, "picture-other-chart"));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    passed(1);
}

// Saved, then a new job of the other chart given the saved job's name: while SAVE JOB asks, the
// page still shows the new job's chart, not the saved job's.
TEST_F(ChosenTargetShowsItsPicture, Step2_WhileSaveJobAsks) {
    AFTER_STEP(1);
    ASSERT_TRUE(saveJobForProfiling(kPictureJob));
    ASSERT_TRUE(ui().click(QStringLiteral("toggleJobEditor")));
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTarget_") + kDigitalSG));
    ASSERT_TRUE(ui().click(QStringLiteral("selectTargetsNext")));
    ASSERT_TRUE(ui().click(QStringLiteral("furtherProfiling")));
    QQuickItem* field = ui().shown(QStringLiteral("saveJobDialogField"));
    ASSERT_NE(field, nullptr);
    field->setProperty("text", kPictureJob);
    ASSERT_TRUE(ui().click(QStringLiteral("saveJobDialogOk")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertJobExists"); }));
    EXPECT_TRUE(showsPictureOf(kDigitalSG, kClassic, "picture-save-job-asks"));
    ASSERT_TRUE(ui().click(QStringLiteral("alertJobExistsReject")));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(2);
}

class ReferenceFileThatIsNoneIsRefused : public WindowRoad {};

// The folder's SOURCES.txt chosen as the 24-patch chart's reference: refused with the reason, and
// the card still names the reference it had.
TEST_F(ReferenceFileThatIsNoneIsRefused, Step1_RefusedWithItsReason) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(ui().click(QStringLiteral("newJob")));
    QQuickItem* card = ui().shown(QStringLiteral("targetCard_") + kClassic);
    ASSERT_NE(card, nullptr);
    const QString before = card->property("referenceName").toString();
    ASSERT_FALSE(before.isEmpty());
    const QString sources =
        zv_Application::getTemplatesPath() + QStringLiteral("/References/SOURCES.txt");
    ASSERT_TRUE(QFile::exists(sources)) << sources.toStdString();
    const auto answer = answerFileDialogue([&](QFileDialog&, QLineEdit& name) {
        name.setText(sources);
        QTest::keyClick(&name, Qt::Key_Return);
    });
    ASSERT_TRUE(ui().click(QStringLiteral("referenceFile_") + kClassic));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertWarning"); })) << "nothing was said";
    const QString said = program->key("alertWarningMessage");
    EXPECT_EQ(program->key("alertWarningTitle"), "Reference file");
    EXPECT_TRUE(said.contains("\"SOURCES.txt\" is not a reference of " + kClassic))
        << said.toStdString();
    EXPECT_TRUE(said.contains("no chart data")) << said.toStdString();
    EXPECT_TRUE(said.contains(kClassic + " keeps its reference")) << said.toStdString();
    keep("reference-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_EQ(card->property("referenceName").toString(), before);
    EXPECT_FALSE(program->facade->allTargets.value("xml").toString().contains("SOURCES.txt"));
    keep("reference-kept");
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(1);
}

// The set tools of a new job's expert page: DELETE CURRENT SET tells its purpose when the pointer
// rests on it, and a name no set can have is refused before the question "Are you sure ?".
class DeleteCurrentSet : public WindowRoad {};

TEST_F(DeleteCurrentSet, Step1_TipShowsAndARefusedNameIsNotAsked) {
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(openNewJobsExpertPage());
    ASSERT_TRUE(ui().click(QStringLiteral("setNameField")));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("../Studio"))
        QTest::keyClick(window(), c.toLatin1());
    ScreenDriver::settle();
    QQuickItem* remove = ui().shown(QStringLiteral("deleteSet"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseMove(
        window(), remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    EXPECT_TRUE(waitForEvent([] { return QToolTip::isVisible(); })) << "no tip";
    EXPECT_EQ(QToolTip::text(), "DELETE CURRENT SET");
    ASSERT_TRUE(ui().click(QStringLiteral("deleteSet")));
    ASSERT_TRUE(waitForEvent([] { return ui().shows("alertWarning"); })) << "nothing was said";
    EXPECT_FALSE(ui().shows("deleteSetAlert"));
    EXPECT_EQ(program->key("alertWarningTitle"), "Delete set");
    EXPECT_TRUE(program->key("alertWarningMessage").contains("cannot be the name of a set"))
        << program->key("alertWarningMessage").toStdString();
    keep("delete-set-refused");
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_FALSE(ui().shows("deleteSetAlert"));
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    passed(1);
}

} // namespace

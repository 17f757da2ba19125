// The browse dialogue of the front page's drop field ("Please choose a file") through the
// program's real window: it opens where the user's shots are, never on the program's working
// folder.
#include "AcceptanceRoad.h"

namespace {

class BrowseDialogue : public WindowRoad {
protected:
    // Presses the drop field and answers its modal dialogue from the event loop it runs: `file`
    // is chosen, or the dialogue is cancelled when it is empty. The folder it opened on.
    static QString browse(const QString& file) {
        QString folder;
        const auto poll = answerFileDialogue([&](QFileDialog& chooser, QLineEdit& name) {
            folder = chooser.directory().canonicalPath();
            if (file.isEmpty()) {
                chooser.reject();
                return;
            }
            name.setText(file);
            QTest::keyClick(&name, Qt::Key_Return);
        });
        if (!ui().click(QStringLiteral("jobInfoBrowse")))
            return QStringLiteral("<no drop field>");
        (void)waitForEvent([&] { return !folder.isEmpty(); });
        return folder;
    }
};

// First the home folder (there is no pictures folder), then the pictures folder once there is
// one, then the folder of the file chosen last, even one the program refused.
TEST_F(BrowseDialogue, OpensWhereTheShotsAre) {
    const QString home = QDir::homePath();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_NE(QDir(pictures), QDir(home));
    QDir(pictures).removeRecursively();
    zv_Settings::instance()->setShotFolder(QString());
    const QString job = jobPath(QStringLiteral("Browse 1"));
    QDir().mkpath(QFileInfo(job).absolutePath());
    QFile::remove(job);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_FIXTURE_DIR "/jobs/Studio 5.xml"), job));
    ASSERT_TRUE(startProgram());
    QQuickItem* drop = ui().shown(QStringLiteral("jobInfoDrop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_TRUE(waitForEvent([&] { return !drop->property("jobName").toString().isEmpty(); }));

    EXPECT_EQ(browse(QString()), QDir(home).canonicalPath());
    ASSERT_TRUE(QDir().mkpath(pictures));
    EXPECT_EQ(browse(QString()), QDir(pictures).canonicalPath());
    const QString shoot = home + QStringLiteral("/shoot 2");
    ASSERT_TRUE(QDir().mkpath(shoot));
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(90, 90, 90));
    ASSERT_TRUE(picture.save(shoot + QStringLiteral("/chart.jpg")));
    EXPECT_EQ(browse(shoot + QStringLiteral("/chart.jpg")), QDir(pictures).canonicalPath());
    ASSERT_TRUE(ui().click(QStringLiteral("alertWarningAccept")));
    EXPECT_EQ(browse(QString()), QDir(shoot).canonicalPath());
    EXPECT_TRUE(screenMessages().isEmpty()) << screenMessages().join('\n').toStdString();
    program.reset();
    QFile::remove(job);
}

} // namespace

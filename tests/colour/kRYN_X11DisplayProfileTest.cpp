#include "kRYN_X11DisplayProfile.h"
#include "ColourFixtures.h"
#include "kRYN_ColorFactories.h"
#include "kRYN_ColorProfileIF.h"
#include "kRYN_ColorProfile_Lcms.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Qt's offscreen platform leaves its screen objects behind when the application goes away; that
// is Qt's affair, not a fault of the code under test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libqoffscreen.so\nleak:QScreen::QScreen\nleak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

namespace {

using namespace colourtest;
using Profile = std::unique_ptr<kRYN_ColorProfileIF>;

// Sets DISPLAY (or removes it) while it lives.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const char* value) {
        if (const char* old = std::getenv("DISPLAY"))
            saved_ = old;
        if (value)
            setenv("DISPLAY", value, 1);
        else
            unsetenv("DISPLAY");
    }
    ~ScopedDisplay() {
        if (saved_)
            setenv("DISPLAY", saved_->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> saved_;
};

// A private X server; display() is empty when Xvfb is missing or did not start.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                   "-screen", "0", "64x64x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c;
        // The server writes its display number once it accepts connections.
        while (pid_ > 0 && poll(&wait, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Sets or (with no bytes) deletes the root window's _ICC_PROFILE, as a colour manager does.
void publishRootProfile(const std::string& display, const std::optional<QByteArray>& bytes) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, 12, "_ICC_PROFILE"), nullptr);
    ASSERT_NE(atom, nullptr);
    if (bytes)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom,
                            XCB_ATOM_CARDINAL, 8, uint32_t(bytes->size()), bytes->constData());
    else
        xcb_delete_property(connection, screen->root, atom->atom);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    free(atom);
    xcb_disconnect(connection);
}

std::string lcmsDescription(const QByteArray& bytes) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.constData(), bytes.size());
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text;
}

// A screen without a profile of its own has none: the callers choose their fall-back.
void expectNoDisplayProfile(const char* why) {
    SCOPED_TRACE(why);
    EXPECT_EQ(Profile(kRYN_openDisplayProfile()), nullptr);
    EXPECT_EQ(Profile(kRYN_ColorProfile_Lcms::openDisplay()), nullptr);
}

TEST(DisplayProfile, WithoutAnXServerThereIsNone) {
    {
        ScopedDisplay none(nullptr);
        EXPECT_TRUE(kRYN_X11DisplayProfile::rootWindowProfile().isEmpty());
        expectNoDisplayProfile("no DISPLAY");
    }
    ScopedDisplay unreachable(":999");
    expectNoDisplayProfile("no server at the display");
}

TEST(DisplayProfile, ReadsTheRootWindowProperty) {
    Xvfb server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    ScopedDisplay display(server.display().c_str());

    expectNoDisplayProfile("property unset");

    const QByteArray lab = savedAndClosed(cmsCreateLab4Profile(nullptr));
    publishRootProfile(server.display(), lab);
    EXPECT_EQ(kRYN_X11DisplayProfile::rootWindowProfile(), lab);
    Profile profile(kRYN_openDisplayProfile());
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->dataColorSpace(), sig("Lab "));
    EXPECT_EQ(profile->description().toStdString(), lcmsDescription(lab));

    // Larger than one request's share, and of a length that is no multiple of four.
    QByteArray large(3 * 1024 * 1024 + 3, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + (i >> 11));
    publishRootProfile(server.display(), large);
    EXPECT_EQ(kRYN_X11DisplayProfile::rootWindowProfile(), large);
    expectNoDisplayProfile("garbage in the property");

    publishRootProfile(server.display(), std::nullopt);
    EXPECT_TRUE(kRYN_X11DisplayProfile::rootWindowProfile().isEmpty());

    // A Qt application drawing offscreen is not on the X server's screen.
    publishRootProfile(server.display(), lab);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "velmor_colour_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    EXPECT_TRUE(kRYN_X11DisplayProfile::rootWindowProfile().isEmpty());
    expectNoDisplayProfile("offscreen application");
}

} // namespace

// Entry of the fault tests: the widget tests' set-up, in a mount namespace of
// their own when the system allows one, so the small file systems the tests
// mount vanish with the process even if it dies.
#include "testsupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

bool gPrivateMounts = false;

int main(int argc, char **argv)
{
    gPrivateMounts = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    dropPermissionOverrides();
    const WidgetTestSetUp setUp;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

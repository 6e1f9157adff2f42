// Entry of the widget tests: a real QApplication on the offscreen platform.
#include "testsupport.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    dropPermissionOverrides();
    const WidgetTestSetUp setUp;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

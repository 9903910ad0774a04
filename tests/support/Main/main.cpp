#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const velmor::testing::ProcessHome home;
    const QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Checks only that a Qt test program builds, starts and sets up its environment.
 */
#include <QtTest>

#include "tests/common/testsupport.h"

class TestAppCore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { InitTestEnvironment(); }
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestAppCore)
#include "test_app_core.moc"

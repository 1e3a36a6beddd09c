/*
 * Creates the application on the first call, with static arguments because QCoreApplication keeps
 * referring to them.
 */
#include "support/CoreApplication.h"

#include <QCoreApplication>

void EnsureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "unit_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

/*
 * Checks the queue behind InTurn, TurnsPending and FinishTurns: each processEvents pass runs one
 * step, in the order queued, and FinishTurns runs the rest at once.
 */
#include "core/Turns.h"
#include "support/CoreApplication.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(TurnsTest, StepsRunInTheirOrderOneATurnAndDieWithTheirContext)
{
    EnsureCoreApplication();
    std::vector<std::string> ran;
    QObject owner;
    auto gone = std::make_unique<QObject>();
    InTurn(&owner, [&] {
        ran.push_back("first");
        // A step queued by a step waits behind the ones queued before it.
        InTurn(&owner, [&] { ran.push_back("queued by first"); });
    });
    InTurn(gone.get(), [&] { ran.push_back("of a gone context"); });
    InTurn(&owner, [&] { ran.push_back("second"); });
    // Destroyed while its step is still queued. That step must neither run nor use up a turn, so
    // the second pass below already reaches "second".
    gone.reset();
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(TurnsPending());

    QCoreApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"first"});
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by first"}));
    EXPECT_FALSE(TurnsPending());
}

TEST(TurnsTest, FinishRunsWhatIsLeftNowInItsOrder)
{
    EnsureCoreApplication();
    std::vector<int> ran;
    QObject owner;
    for (int step = 1; step <= 3; ++step)
        InTurn(&owner, [&ran, step] { ran.push_back(step); });
    // This pass runs step 1 alone, which leaves 2 and 3 for FinishTurns to run before it returns.
    QCoreApplication::processEvents();
    FinishTurns();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(TurnsPending());
    // A further pass must not run the finished steps again.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran.size(), 3u);
}

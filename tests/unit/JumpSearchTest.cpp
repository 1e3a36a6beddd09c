#include "core/JumpSearch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::microseconds;

// A search over texts that counts how often each text is asked for.
struct Searched {
    explicit Searched(std::vector<QString> t) : texts(std::move(t)), asked(texts.size(), 0)
    {
        search.Reset(texts.size());
    }
    // Looks to the end in slices as small as the search makes them; returns the slices taken.
    int Finish()
    {
        int slices = 0;
        while (!search.Done()) {
            search.Step(microseconds(0));
            ++slices;
        }
        return slices;
    }
    std::vector<int> Find(const QString& part)
    {
        search.Find(part);
        Finish();
        return search.Matches();
    }

    std::vector<QString> texts;
    std::vector<int> asked;
    JumpSearch search{[this](size_t i) {
        ++asked[i];
        return texts[i];
    }};
};

TEST(JumpSearchTest, FindsPartsAnywhereIgnoringCase)
{
    Searched s({"Hello World", "yellow.wav", "HELLO\nother.mp3", "", QString::fromUtf8("Äpfel und Birnen")});
    const std::vector<std::pair<QString, std::vector<int>>> cases = {
        {"hello", {0, 2}},
        {"ELLO", {0, 1, 2}},
        {"o w", {0}},
        {".WAV", {1}},
        {QString::fromUtf8("äPFEL"), {4}},
        {"", {0, 1, 2, 3, 4}},
        {"absent", {}},
    };
    for (const auto& [part, expected] : cases)
        EXPECT_EQ(s.Find(part), expected) << part.toStdString();
}

TEST(JumpSearchTest, SlicesGiveWhatOneLongStepGives)
{
    std::vector<QString> texts;
    for (int i = 0; i < 1000; ++i)
        texts.push_back(QStringLiteral("entry %1").arg(i));
    Searched s(texts);
    s.search.Find(QStringLiteral("7"));
    EXPECT_FALSE(s.search.Step(microseconds(0)));
    EXPECT_FALSE(s.search.Done());
    EXPECT_GT(s.Finish(), 2);
    const std::vector<int> sliced = s.search.Matches();

    Searched whole(texts);
    whole.search.Find(QStringLiteral("7"));
    EXPECT_TRUE(whole.search.Step(std::chrono::seconds(10)));
    EXPECT_EQ(sliced, whole.search.Matches());
    EXPECT_EQ(sliced.size(), 271u);  // the numbers below 1000 with a 7 in them
}

TEST(JumpSearchTest, EachTextIsFoldedOnceAndALongerPartLooksOnlyAtWhatTheShorterFound)
{
    std::vector<QString> texts;
    for (int i = 0; i < 300; ++i)
        texts.push_back(i % 3 == 0 ? QStringLiteral("abc %1").arg(i) : QStringLiteral("ab %1").arg(i));
    Searched s(texts);
    // Narrowed before the first search is through: what it has not looked at yet still counts.
    s.search.Find(QStringLiteral("a"));
    s.search.Step(microseconds(0));
    ASSERT_FALSE(s.search.Done());
    const std::vector<int> abc = s.Find(QStringLiteral("abc"));
    EXPECT_EQ(abc.size(), 100u);
    EXPECT_EQ(abc.front(), 0);
    EXPECT_EQ(abc.back(), 297);
    // Wider again: every entry is looked at, none asked for twice.
    EXPECT_EQ(s.Find(QStringLiteral("ab")).size(), 300u);
    EXPECT_EQ(s.Find(QStringLiteral("abc 29")), (std::vector<int>{291, 294, 297}));
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(s.asked[i], 1) << i;
}

TEST(JumpSearchTest, ChangedTextsAndANewListAreLookedAtAgain)
{
    Searched s({"one", "two", "three"});
    EXPECT_EQ(s.Find("t"), (std::vector<int>{1, 2}));
    // A changed text is asked for again, and the part that holds the last one does not
    // narrow to what that found.
    s.texts[0] = "ten";
    s.search.Forget(0);
    EXPECT_EQ(s.Find("te"), (std::vector<int>{0}));
    EXPECT_EQ(s.asked[0], 2);

    s.texts = {"tea", "coffee", "water", "stout"};
    s.asked.assign(4, 0);
    s.search.Reset(4);
    // The part typed goes on: Reset starts it over the new list.
    EXPECT_EQ(s.search.Part(), QStringLiteral("te"));
    s.Finish();
    EXPECT_EQ(s.search.Matches(), (std::vector<int>{0, 2}));
    EXPECT_EQ(s.asked, (std::vector<int>{1, 1, 1, 1}));
}

}  // namespace

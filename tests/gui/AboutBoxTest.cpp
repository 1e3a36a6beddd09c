/*
 * Checks what the about box shows: the user's name and company from the registry file, the texts
 * from the catalogue, and the sizes of its labels. A test passes the file's contents to Open,
 * which writes them before it builds a TAboutBox on the fixture's store, and then compares the
 * labels. HandlerErrors gathers the messages reported meanwhile, so a test can also demand that
 * there were none. Tests with a table of cases rewrite the same file and open a new box for each
 * row.
 */
#include "core/InitUnit.h"
#include "dialogs/AboutBox.h"
#include "core/Registry.h"
#include "support/EditorTestSupport.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const std::string UserKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmorin Soft\\Quinlet\\1.4.0.0]\n";

class AboutBox : public ::testing::Test {
protected:
    // The expected texts are looked up in the catalogue too, so it is loaded before each test.
    void SetUp() override { LoadSourceCatalogue(); }

    // A box on a machine-wide store whose file holds `body` (none at all for nullptr).
    std::unique_ptr<TAboutBox> Open(const char* body)
    {
        if (body)
            dir.Write("etc/quinlet.reg", std::string("REGEDIT4\n\n") + body);
        return std::make_unique<TAboutBox>(&store);
    }

    // The order of these members matters: the store's path comes from the directory, which must be
    // constructed first and is destroyed after the store.
    TempDir dir;
    Registry store{dir.File("etc/quinlet.reg"), true};
    HandlerErrors errors;
};

TEST_F(AboutBox, UserLinesComeFromTheMachineKey)
{
    const std::string key = UserKey;
    const struct {
        std::string body;
        const char* name;
        const char* company;
    } cases[] = {
        {key + "\"Name\"=\"Ann Example\"\n\"Company\"=\"Example Ltd\"\n", "Ann Example",
         "Example Ltd"},
        {key + "\"Name\"=\"Ann\"\n", "Ann", ""},
        {key + "\"Company\"=\"\"\n", "", ""},
        // Expandable strings are shown unexpanded and end at their first NUL.
        {key + "\"Name\"=hex(2):25,55,53,45,52,25,00\n\"Company\"=hex(2):41,42,00,43,44,00\n",
         "%USER%", "AB"},
        // Names compare without regard to case, as the system's did.
        {"[hkey_local_machine\\software\\velmorin soft\\quinlet\\1.4.0.0]\n\"NAME\"=\"Bo\"\n", "Bo",
         ""},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmorin Soft\\Quinlet\\1.3.0.0]\n\"Name\"=\"Old\"\n", "",
         ""},
        {"[HKEY_CURRENT_USER\\SOFTWARE\\Velmorin Soft\\Quinlet\\1.4.0.0]\n\"Name\"=\"User\"\n", "",
         ""},
    };
    for (const auto& c : cases) {
        const auto box = Open(c.body.c_str());
        EXPECT_EQ(box->NameLabel->text(), QString::fromUtf8(c.name)) << c.body;
        EXPECT_EQ(box->CompanyLabel->text(), QString::fromUtf8(c.company)) << c.body;
    }
    // A missing key or value is no error; it just leaves its line empty.
    EXPECT_TRUE(errors.texts.isEmpty());
}

TEST_F(AboutBox, UserLinesShowTagLikeTextAsItStands)
{
    const auto box = Open((UserKey + "\"Name\"=\"<b>Ann</b>\"\n\"Company\"=\"<i>X</i> & Co\"\n").c_str());
    for (const QLabel* label : {box->NameLabel, box->CompanyLabel}) {
        // Drawn as rich text the tags would vanish and the line would come out narrower.
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->sizeHint().width(), metrics.horizontalAdvance(label->text()))
            << label->text().toStdString();
    }
    // text() returns the string as it was set even for a label that draws rich text, so the width
    // check above is the one that tells the two apart.
    EXPECT_EQ(box->NameLabel->text(), QStringLiteral("<b>Ann</b>"));
}

TEST_F(AboutBox, TheProductNameIsLargeAndFitsItsLabel)
{
    const auto box = Open(nullptr);
    const QFont font = box->ProductName->font();
    EXPECT_TRUE(font.bold());
    // The size has to be set in pixels: for a font set in points pixelSize() returns -1.
    EXPECT_EQ(font.pixelSize(), 27);
    const QFontMetrics metrics(font);
    EXPECT_LE(metrics.height(), box->ProductName->height());
    EXPECT_LE(metrics.horizontalAdvance(box->ProductName->text()), box->ProductName->width());
}

TEST_F(AboutBox, TheVersionLineNamesTheBuiltVersion)
{
    // The build's version is the project's, and the shipped catalogue is of that version.
    EXPECT_EQ(QStringLiteral(QUINLET_VERSION), UITextQ(0));
    const auto box = Open(nullptr);
    EXPECT_EQ(box->Version->text(), QStringLiteral("Version " QUINLET_VERSION));
    // A catalogue's own wording: with a place for the number, or without one.
    const struct {
        QString text, shown;
    } cases[] = {
        {"Version %1", "Version " QUINLET_VERSION},
        {"Versione %1 (build)", "Versione " QUINLET_VERSION " (build)"},
        {"Version", "Version " QUINLET_VERSION},
    };
    // VersionText puts the number in place of %1 and keeps the words around it; a text without %1
    // gets a space and the number at its end.
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.text), c.shown) << c.text.toStdString();
}

TEST_F(AboutBox, NoStoreGivesTheCatalogueTextsAndEmptyUserLines)
{
    // The pass without a file has to come first, since the second leaves a directory under the
    // file's name by writing a file beneath it.
    for (const bool directoryInTheWay : {false, true}) {
        if (directoryInTheWay)
            dir.Write("etc/quinlet.reg/x", "");  // cannot be read: no lines and no message
        const auto box = Open(nullptr);
        EXPECT_EQ(box->windowTitle(), UITextQ(32));
        EXPECT_EQ(box->Version->text(), VersionText(UITextQ(33)));
        EXPECT_EQ(box->ProductName->text(), UITextQ(34));
        EXPECT_EQ(box->Copyright->text(), UITextQ(35));
        EXPECT_EQ(box->UseLabel->text(), UITextQ(36));
        EXPECT_EQ(box->OkButton->text(), UITextQ(29));
        // An empty text would let the version comparison above pass with nothing from the
        // catalogue.
        EXPECT_FALSE(UITextQ(33).isEmpty());
        EXPECT_EQ(box->NameLabel->text(), QString());
        EXPECT_EQ(box->CompanyLabel->text(), QString());
    }
    EXPECT_TRUE(errors.texts.isEmpty());
    // A box can also be made with no store at all.
    const auto none = std::make_unique<TAboutBox>(nullptr);
    EXPECT_EQ(none->NameLabel->text(), QString());
}

// The name is read before the company, and the first value of a wrong type ends the reading. A bad
// name therefore empties the company as well, though that value is valid, while a bad company
// leaves the name already shown.
TEST_F(AboutBox, AValueOfAnotherTypeIsReportedAndEmptiesItsLineAndTheRest)
{
    const std::string key = UserKey;
    const struct {
        std::string body;
        const char* name;
        const char* error;
    } cases[] = {
        {key + "\"Name\"=dword:00000001\n\"Company\"=\"Example Ltd\"\n", "",
         "Invalid data type for 'Name'"},
        {key + "\"Name\"=\"Ann\"\n\"Company\"=hex:01,02\n", "Ann",
         "Invalid data type for 'Company'"},
    };
    for (const auto& c : cases) {
        // The list outlives the loop's turns, so the message of the previous case is removed
        // first.
        errors.texts.clear();
        const auto box = Open(c.body.c_str());
        EXPECT_EQ(box->NameLabel->text(), QString::fromUtf8(c.name)) << c.body;
        EXPECT_EQ(box->CompanyLabel->text(), QString()) << c.body;
        // Comparing the whole list also rules out a second message for the line that was not read.
        EXPECT_EQ(errors.texts, QStringList{QString::fromUtf8(c.error)}) << c.body;
        EXPECT_EQ(box->OkButton->text(), UITextQ(29));  // the texts came first
    }
}

TEST_F(AboutBox, ALongNameIsCutByTheLabelsFixedWidth)
{
    const std::string body = UserKey + "\"Name\"=\"" + std::string(200, 'N') + "\"\n";
    const auto box = Open(body.c_str());
    box->show();
    // The label keeps all 200 characters; its geometry and the box's size stay fixed, so just the
    // drawing is cut.
    EXPECT_EQ(box->NameLabel->text().size(), 200);
    EXPECT_EQ(box->NameLabel->geometry(), QRect(72, 120, 177, 13));
    EXPECT_EQ(box->size(), QSize(257, 191));
    // The OK button must still close the box as accepted.
    box->OkButton->click();
    EXPECT_EQ(box->result(), QDialog::Accepted);
}

}  // namespace

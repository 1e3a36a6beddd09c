#include "app/InitUnit.h"
#include "dialogs/OptionsForm.h"
#include "player/MainForm.h"
#include "support/EditorTestSupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Settings {
    int32_t hotKeys;
    bool checkExt, calcTime, hideWindow, showIcon;
    bool operator==(const Settings&) const = default;
};

Settings Current()
{
    return {HotKeyModifiers, CheckExt, CalcTime, HideWindow, ShowIcon};
}

void Set(const Settings& s)
{
    HotKeyModifiers = s.hotKeys;
    CheckExt = s.checkExt;
    CalcTime = s.calcTime;
    HideWindow = s.hideWindow;
    ShowIcon = s.showIcon;
}

class OptionsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSourceCatalogue();
        saved_ = Current();
        form.ShowWarning = [this](const QString& caption, const QString& text) {
            warnings << caption + QStringLiteral(": ") + text;
        };
    }
    void TearDown() override { Set(saved_); }

    // Which of Shift, Alt, Ctrl and Win are checked, as "SACW" with "-" for unchecked.
    QString Modifiers() const
    {
        QString s;
        s += form.ShiftBox->isChecked() ? 'S' : '-';
        s += form.AltBox->isChecked() ? 'A' : '-';
        s += form.ControlBox->isChecked() ? 'C' : '-';
        s += form.WinBox->isChecked() ? 'W' : '-';
        return s;
    }
    void CheckModifiers(const QString& sacw)
    {
        form.ShiftBox->setChecked(sacw[0] == 'S');
        form.AltBox->setChecked(sacw[1] == 'A');
        form.ControlBox->setChecked(sacw[2] == 'C');
        form.WinBox->setChecked(sacw[3] == 'W');
    }

    TOptionsForm form;
    QStringList warnings;

private:
    Settings saved_{};
};

TEST_F(OptionsForm, ShowingLoadsTheBoxesFromTheSettings)
{
    const struct {
        Settings settings;
        const char* modifiers;
    } cases[] = {
        {{6, true, false, true, true}, "S-C-"},
        {{9, false, true, false, false}, "-A-W"},
        {{15, true, true, false, true}, "SACW"},
        {{0x13, false, false, true, false}, "-AC-"},  // a stray bit shows nothing
        {{0, false, false, false, false}, "----"},
    };
    for (const auto& c : cases) {
        Set(c.settings);
        form.show();
        EXPECT_EQ(Modifiers(), QString::fromLatin1(c.modifiers)) << c.settings.hotKeys;
        EXPECT_EQ(form.CheckExtBox->isChecked(), c.settings.checkExt);
        EXPECT_EQ(form.TimeCheckBox->isChecked(), c.settings.calcTime);
        EXPECT_EQ(form.HideWindowBox->isChecked(), c.settings.hideWindow);
        EXPECT_EQ(form.ShowIconBox->isChecked(), c.settings.showIcon);
        form.hide();
    }
}

TEST_F(OptionsForm, OkNeedsTwoModifiersAndThenStoresEveryBox)
{
    const struct {
        const char* modifiers;
        int32_t stored;  // 0: refused
    } cases[] = {
        {"-AC-", 3}, {"SACW", 15}, {"S--W", 12}, {"S-C-", 6}, {"-A-W", 9},
        {"S---", 0}, {"---W", 0},  {"----", 0},
    };
    for (const auto& c : cases) {
        const Settings before{0x16, true, false, true, false};
        Set(before);
        warnings.clear();
        form.show();
        form.setResult(-1);
        CheckModifiers(QString::fromLatin1(c.modifiers));
        form.CheckExtBox->setChecked(false);
        form.TimeCheckBox->setChecked(true);
        form.HideWindowBox->setChecked(false);
        form.ShowIconBox->setChecked(true);
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
        if (c.stored) {
            EXPECT_TRUE(warnings.isEmpty()) << c.modifiers;
            EXPECT_EQ(form.result(), QDialog::Accepted) << c.modifiers;
            EXPECT_FALSE(form.isVisible()) << c.modifiers;
            EXPECT_EQ(Current(), (Settings{c.stored, false, true, false, true})) << c.modifiers;
        } else {
            EXPECT_EQ(warnings, QStringList{QStringLiteral("Quinlet: You must use minimum 2 modify keys")})
                << c.modifiers;
            EXPECT_TRUE(form.isVisible()) << c.modifiers;  // still open, as the user left it
            EXPECT_EQ(form.result(), -1) << c.modifiers;
            EXPECT_EQ(Modifiers(), QString::fromLatin1(c.modifiers));
            EXPECT_TRUE(form.TimeCheckBox->isChecked());
            EXPECT_EQ(Current(), before) << c.modifiers;
            form.CancelButton->click();
            EXPECT_EQ(form.result(), QDialog::Rejected);
            EXPECT_EQ(Current(), before) << c.modifiers;
        }
        form.hide();
    }
}

TEST_F(OptionsForm, CancelDiscardsTheChangesAndTheNextShowingHasTheStoredValues)
{
    Set({6, true, false, true, true});
    form.show();
    CheckModifiers(QStringLiteral("-A-W"));
    form.CheckExtBox->setChecked(false);
    form.ShowIconBox->setChecked(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_EQ(Current(), (Settings{6, true, false, true, true}));
    form.show();
    EXPECT_EQ(Modifiers(), QStringLiteral("S-C-"));
    EXPECT_TRUE(form.CheckExtBox->isChecked());
    EXPECT_TRUE(form.ShowIconBox->isChecked());
}

TEST_F(OptionsForm, RunsModallyAndEnterMeansOk)
{
    Set({6, true, false, true, true});
    QTimer::singleShot(0, &form, [this] {
        form.AltBox->setChecked(true);
        QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, Qt::Key_Return);
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(HotKeyModifiers, 7);
    EXPECT_EQ(form.windowTitle(), UITextQ(48));
    EXPECT_EQ(form.size(), QSize(292, 253));
}

}  // namespace

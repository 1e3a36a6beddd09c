// Controls of the main window: their places, the toolbar and the context menu.
#include "player/MainForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/PlaylistModel.h"
#include "player/FileBoxCombo.h"
#include "player/ProgramIcon.h"
#include "player/TrackSlider.h"
#include "widgets/PaletteIcon.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// Builds the main window's widgets, toolbar and context menu, then gives them icons, texts and
// handlers. CreateControls makes the widgets and calls CreateToolbar and CreatePopupMenu, which
// keep their buttons and actions in members of the form. SetButtonPictures, ApplyUITexts and
// ConnectHandlers work on those members, so CreateControls has to run before them. Places are
// fixed pixel coordinates, and a toolbar button and the menu item of the same command end in the
// same handler.
QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height,
                  Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// The line stands in a gap of 8 pixels that begins at left: for 87 it covers x 90 and 91, and the
// next button starts at 95.
QFrame* MakeSeparator(QWidget* parent, int left)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(left + 3, 3, 2, 17);
    return line;
}

} // namespace

void TVelmorinQuinletMainForm::CreateControls()
{
    InstallAccessibleRoles();
    setWindowTitle(QStringLiteral("Quinlet"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(285, 76);
    setAcceptDrops(true);  // files from other programs (MainFormDrop.cpp)

    // Spans the row of both time labels, so its text would run into theirs if all three were
    // shown. Made first, it lies beneath the widgets created after it.
    ErrorLabel = MakeLabel(this, 0, 6, 285, 13, Qt::AlignHCenter);
    ErrorLabel->hide();
    CurrentTimeLabel = MakeLabel(this, 4, 6, 51, 13, Qt::AlignLeft);
    TotalTimeLabel = MakeLabel(this, 209, 6, 51, 13, Qt::AlignRight);

    TrackBar = new TrackSlider(this);
    // Covers x 50 to 216, while the running time's label covers 4 to 54. The right margin set
    // below is therefore 54 - 50 + 1 = 5 pixels, and both geometries must be set before it is
    // worked out.
    TrackBar->setGeometry(50, 0, 167, 29);
    // The end of the running time's label lies under the seek bar and takes no text: a new
    // time, ten a second, repaints the label alone and not the bar with it.
    CurrentTimeLabel->setContentsMargins(
        0, 0, std::max(0, CurrentTimeLabel->geometry().right() - TrackBar->x() + 1), 0);
    // The bar counts in milliseconds, so a page step is one second.
    TrackBar->setPageStep(1000);
    TrackBar->setTickPosition(QSlider::NoTicks);

    MoreButton = new QToolButton(this);
    MoreButton->setGeometry(268, 4, 13, 21);
    MoreButton->setAutoRaise(true);
    MoreButton->setIconSize(QSize(13, 21));
    UnmoreButton = new QToolButton(this);
    UnmoreButton->setGeometry(268, 4, 13, 21);
    UnmoreButton->setAutoRaise(true);
    UnmoreButton->setIconSize(QSize(13, 21));
    // Both buttons have the same place, so one of them has to be hidden whenever the other is
    // shown.
    UnmoreButton->hide();
    // Tab reaches the volume panel through them; a click leaves the focus where it is.
    MoreButton->setFocusPolicy(Qt::TabFocus);
    UnmoreButton->setFocusPolicy(Qt::TabFocus);

    // Has to come before the tab order below, which names PlayButton and EditListButton.
    CreateToolbar();

    NumberPanel = new QFrame(this);
    NumberPanel->setGeometry(0, 56, 78, 20);
    NumberPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    NumberText = MakeLabel(NumberPanel, 2, 3, 74, 13, Qt::AlignHCenter);

    FileBox = new FileBoxCombo(
        [this](QPainter* painter, int index, const QRect& rect, bool selected) {
            FileBoxDrawItem(painter, index, rect, selected);
        },
        this);
    FileBox->setGeometry(79, 55, 206, 19);
    FileBox->setMaxVisibleItems(20);
    // setModel does not take ownership; the model is deleted with the box because the box is its
    // parent.
    FileBox->setModel(playlistModel_ = new PlaylistModel(CaptionList, FileBox));
    // Rows get their text from ShownCaption, as the painting and the jump search do, so all three
    // agree on an entry's caption.
    playlistModel_->SetShown([this](size_t i) { return ShownCaption(i); });

    // The volume panel lies beyond the right edge until it is opened.
    LeftBar = new QSlider(Qt::Vertical, this);
    LeftBar->setGeometry(288, 0, 21, 77);
    RightBar = new QSlider(Qt::Vertical, this);
    RightBar->setGeometry(320, 0, 21, 77);
    BothLabel = new QLabel(this);
    BothLabel->setGeometry(308, 7, 13, 61);

    Timer = new QTimer(this);
    Timer->setInterval(100);

    // Each call moves its second widget directly behind its first, so the calls build on one
    // another and their order counts. Tab runs from the playlist box through the toolbar to the
    // seek bar, the panel buttons and the volume bars; the toolbar buttons between the first and
    // the last keep the order of their creation.
    setTabOrder(FileBox, PlayButton);
    setTabOrder(EditListButton, TrackBar);
    setTabOrder(TrackBar, MoreButton);
    setTabOrder(MoreButton, UnmoreButton);
    setTabOrder(UnmoreButton, LeftBar);
    setTabOrder(LeftBar, RightBar);

    CreatePopupMenu();
    CreateMenuKey();
}

void TVelmorinQuinletMainForm::SetIcons()
{
    setWindowIcon(ProgramIcon());
    SetButtonPictures();
}

// Uses the names that AddToolButton has stored, plus two fixed ones for the panel buttons. It can
// be run again: setIcon replaces the earlier picture with one for the palette of that moment.
void TVelmorinQuinletMainForm::SetButtonPictures()
{
    // The pictures are drawn for the palette: a dark theme gets light ones.
    iconsSet_ = true;
    const QPalette colours = palette();
    MoreButton->setIcon(PaletteIcon(QStringLiteral("more"), colours));
    UnmoreButton->setIcon(PaletteIcon(QStringLiteral("unmore"), colours));
    for (const auto& [button, name] : toolbarIcons_)
        button->setIcon(PaletteIcon(name, colours));
}

// Needs Buttons as the parent, and left counts from that strip's edge. The picture is not loaded
// here: only its name is noted, and the button stays blank until SetButtonPictures runs.
QToolButton* TVelmorinQuinletMainForm::AddToolButton(int left, const QString& icon)
{
    auto* button = new QToolButton(Buttons);
    button->setGeometry(left, 0, 29, 23);
    button->setAutoRaise(true);
    toolbarIcons_.emplace_back(button, icon);
    button->setIconSize(QSize(16, 16));
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Buttons are 29 wide and the gaps between groups 8: three buttons end at 87, the next group
// starts at 95, and the last button ends at 256 + 29 = 285, the window's width. A new button means
// moving all that follow it.
void TVelmorinQuinletMainForm::CreateToolbar()
{
    Buttons = new QWidget(this);
    Buttons->setObjectName(QStringLiteral("Buttons"));
    Buttons->setGeometry(0, 30, 287, 23);
    PlayButton = AddToolButton(0, QStringLiteral("play"));
    PauseButton = AddToolButton(29, QStringLiteral("pause"));
    StopButton = AddToolButton(58, QStringLiteral("stop"));
    MakeSeparator(Buttons, 87);
    PrevButton = AddToolButton(95, QStringLiteral("prev"));
    NextButton = AddToolButton(124, QStringLiteral("next"));
    MakeSeparator(Buttons, 153);
    BackButton = AddToolButton(161, QStringLiteral("rewind"));
    StepButton = AddToolButton(190, QStringLiteral("fastforward"));
    MakeSeparator(Buttons, 219);
    ResortButton = AddToolButton(227, QStringLiteral("shuffle"));
    EditListButton = AddToolButton(256, QStringLiteral("editlist"));
}

// The order of the calls is the order of the rows. Captions passed to item are placeholders that
// ApplyUITexts overwrites; a null shortcut makes an entry that is reached through the menu alone.
void TVelmorinQuinletMainForm::CreatePopupMenu()
{
    PopupMenu = new QMenu(this);
    auto item = [this](const char* caption, const char* shortcut) {
        auto* action = PopupMenu->addAction(QString::fromLatin1(caption));
        if (shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
            // The shortcuts work while the window is active, also with the menu closed.
            addAction(action);
        }
        return action;
    };
    AboutItem = item("&About...", nullptr);
    QFont bold = AboutItem->font();
    bold.setBold(true);
    AboutItem->setFont(bold);
    PopupMenu->setDefaultAction(AboutItem);
    ResortItem = item("&Randomize Playlist", "Ctrl+R");
    EditListItem = item("Edit Play&list", "Ctrl+L");
    CreateJumpItem();
    PopupMenu->addSeparator();
    PlayItem = item("&Play", "Ctrl+P");
    PauseItem = item("Pa&use", "Ctrl+O");
    StopItem = item("&Stop", "Ctrl+S");
    PrevItem = item("Pr&evious", "Ctrl+E");
    NextItem = item("&Next", "Ctrl+N");
    BackItem = item("Re&wind", "Ctrl+B");
    StepItem = item("&Fastforward", "Ctrl+F");
    PopupMenu->addSeparator();
    CreatePlaybackMenu();
    OptionsItem = item("&Options", nullptr);
    ExitItem = item("E&xit", nullptr);
}

// Texts are looked up by number: 2 to 16 are tool tips, 17 to 28 menu captions. A new caption
// replaces the letter marked by & too, but the Ctrl shortcuts belong to the action and stay.
void TVelmorinQuinletMainForm::ApplyUITexts()
{
    const std::pair<QWidget*, int> hints[] = {
        {CurrentTimeLabel, 2}, {TotalTimeLabel, 3}, {MoreButton, 4},     {UnmoreButton, 5},
        {NumberText, 6},       {FileBox, 7},        {PlayButton, 8},     {PauseButton, 9},
        {StopButton, 10},      {PrevButton, 11},    {NextButton, 12},    {BackButton, 13},
        {StepButton, 14},      {ResortButton, 15},  {EditListButton, 16}};
    for (const auto& [control, n] : hints)
        control->setToolTip(UITextQ(n));
    const std::pair<QAction*, int> captions[] = {
        {AboutItem, 17}, {ResortItem, 18}, {EditListItem, 19}, {PlayItem, 20},
        {PauseItem, 21}, {StopItem, 22},   {PrevItem, 23},     {NextItem, 24},
        {BackItem, 25},  {StepItem, 26},   {OptionsItem, 27},  {ExitItem, 28}};
    for (const auto& [action, n] : captions)
        action->setText(UITextQ(n));
    SetAccessibleNames();
}

// To be called once, as a second call would connect everything again and run each handler twice
// per click. The jump and repeat items are missing here because they are connected where they are
// created.
void TVelmorinQuinletMainForm::ConnectHandlers()
{
    using F = TVelmorinQuinletMainForm;
    const std::pair<QToolButton*, void (F::*)()> buttons[] = {
        {PlayButton, &F::PlayButtonClick},       {PauseButton, &F::PauseButtonClick},
        {StopButton, &F::StopButtonClick},       {PrevButton, &F::PrevButtonClick},
        {NextButton, &F::NextButtonClick},       {BackButton, &F::BackButtonClick},
        {StepButton, &F::StepButtonClick},       {ResortButton, &F::ResortButtonClick},
        {EditListButton, &F::EditListButtonClick}};
    for (const auto& [button, handler] : buttons)
        connect(button, &QToolButton::clicked, this, Guarded(this, handler));
    const std::pair<QAction*, void (F::*)()> items[] = {
        {AboutItem, &F::AboutItemClick},       {ResortItem, &F::ResortButtonClick},
        {EditListItem, &F::EditListButtonClick}, {PlayItem, &F::PlayButtonClick},
        {PauseItem, &F::PauseButtonClick},     {StopItem, &F::StopButtonClick},
        {PrevItem, &F::PrevButtonClick},       {NextItem, &F::NextButtonClick},
        {BackItem, &F::BackButtonClick},       {StepItem, &F::StepButtonClick},
        {OptionsItem, &F::OptionsItemClick},   {ExitItem, &F::ExitItemClick}};
    for (const auto& [action, handler] : items)
        connect(action, &QAction::triggered, this, Guarded(this, handler));
    connect(Timer, &QTimer::timeout, this, Guarded(this, &F::TimerTimer));
    // activated comes from the user's choice, also of the entry already current, and not from
    // setCurrentIndex. Code that changes the entry, such as JumpTo, has to call FileBoxChange
    // itself.
    connect(FileBox, &QComboBox::activated, this, Guarded(this, &F::FileBoxChange));
    // valueChanged also comes when code moves the bar. Such code must set settingTrackBar_ or
    // block the signal, as SeekTo does, or the move is handled as a seek.
    connect(TrackBar, &QSlider::valueChanged, this, [this] {
        if (!settingTrackBar_)
            Guard([this] { TrackBarChange(); });
    });
}

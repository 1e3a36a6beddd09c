/*
 * Lets the user edit two lists side by side, files and names, which must have the same number of
 * lines. FormShow puts FilesList and NamesList into the text boxes, the load buttons replace a
 * box's text from a file, and OkButtonClick reads both boxes back if their counts agree. For each
 * box the original bytes of its lines are kept as well, because displayed text may not convert
 * back to them; MemoLines returns those bytes for lines it finds unchanged.
 */
#include "editor/MakeListForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "editor/ListFileDialogs.h"
#include "core/Errors.h"
#include "core/Files.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>

#include <utility>

namespace {

QPlainTextEdit* MakeMemo(QWidget* parent, int left)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setGeometry(left, 20, 213, 273);
    // One line of text is one entry, so lines must never wrap.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next control instead of putting a tab character into an entry.
    memo->setTabChangesFocus(true);
    return memo;
}

QPushButton* MakeButton(QWidget* parent, int left, int top, int width)
{
    auto* button = new QPushButton(parent);
    button->setGeometry(left, top, width, 25);
    // An auto-default button would take the default role from OK while it has the focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TMakeListForm::TMakeListForm(ListFileDialogs* dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs)
{
    // Without dialogs from the caller the form makes and owns a set. A passed object is not owned
    // and must stay alive while the form uses it.
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtListFileDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    setFixedSize(455, 363);

    FileListLabel = new QLabel(this);
    FileListLabel->move(8, 4);
    NameListLabel = new QLabel(this);
    NameListLabel->move(236, 4);
    FilesMemo = MakeMemo(this, 8);
    NamesMemo = MakeMemo(this, 236);
    LoadFilesButton = MakeButton(this, 8, 300, 145);
    LoadNamesButton = MakeButton(this, 236, 300, 145);
    OkButton = MakeButton(this, 294, 332, 75);
    OkButton->setDefault(true);
    CancelButton = MakeButton(this, 374, 332, 75);
    ClearFilesButton = MakeButton(this, 160, 300, 61);
    ClearNamesButton = MakeButton(this, 388, 300, 61);

    setTabOrder(FilesMemo, NamesMemo);
    setTabOrder(NamesMemo, LoadFilesButton);
    setTabOrder(LoadFilesButton, LoadNamesButton);
    setTabOrder(LoadNamesButton, OkButton);
    setTabOrder(OkButton, CancelButton);
    setTabOrder(CancelButton, ClearFilesButton);
    setTabOrder(ClearFilesButton, ClearNamesButton);

    connect(LoadFilesButton, &QPushButton::clicked, this,
            Guarded(this, &TMakeListForm::LoadFilesButtonClick));
    connect(LoadNamesButton, &QPushButton::clicked, this,
            Guarded(this, &TMakeListForm::LoadNamesButtonClick));
    connect(ClearFilesButton, &QPushButton::clicked, this,
            Guarded(this, &TMakeListForm::ClearFilesButtonClick));
    connect(ClearNamesButton, &QPushButton::clicked, this,
            Guarded(this, &TMakeListForm::ClearNamesButtonClick));
    connect(OkButton, &QPushButton::clicked, this, Guarded(this, &TMakeListForm::OkButtonClick));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
}

TMakeListForm::~TMakeListForm() = default;

void TMakeListForm::FormCreate()
{
    setWindowTitle(UITextQ(37));
    FileListLabel->setText(UITextQ(38));
    // The labels were only moved into place, so they take their size here, once the text is set.
    FileListLabel->adjustSize();
    NameListLabel->setText(UITextQ(39));
    NameListLabel->adjustSize();
    // The labels over the text boxes name them for screen readers.
    FilesMemo->setAccessibleName(FileListLabel->text());
    NamesMemo->setAccessibleName(NameListLabel->text());
    LoadFilesButton->setText(UITextQ(40));
    LoadNamesButton->setText(UITextQ(41));
    ClearFilesButton->setText(UITextQ(42));
    ClearNamesButton->setText(UITextQ(43));
    OkButton->setText(UITextQ(29));
    CancelButton->setText(UITextQ(30));
}

void TMakeListForm::FormShow()
{
    // Both boxes are refilled from the lists, so edits left from a cancelled run are dropped.
    SetMemoLines(FilesMemo, FilesList);
    SetMemoLines(NamesMemo, NamesList);
}

void TMakeListForm::LoadFilesButtonClick()
{
    if (const auto fileName = dialogs_->OpenFilesList(this))
        LoadMemo(FilesMemo, *fileName);
}

void TMakeListForm::LoadNamesButtonClick()
{
    if (const auto fileName = dialogs_->OpenNamesList(this))
        LoadMemo(NamesMemo, *fileName);
}

void TMakeListForm::ClearFilesButtonClick()
{
    FilesMemo->clear();
}

void TMakeListForm::ClearNamesButtonClick()
{
    NamesMemo->clear();
}

void TMakeListForm::OkButtonClick()
{
    // Cleared first, so after a refused OK both lists are empty, even if the user then cancels.
    // The boxes keep their text for correction.
    FilesList.clear();
    NamesList.clear();
    StringList files = MemoLines(FilesMemo);
    StringList names = MemoLines(NamesMemo);
    // 3 files with 2 names are refused; two empty boxes pass as 0 and 0.
    if (files.size() != names.size()) {
        Boxes().Show(BoxKind::Warning, this, windowTitle(), MsgQ(kMsgCountsDiffer));
        return;
    }
    FilesList = std::move(files);
    NamesList = std::move(names);
    accept();
}

void TMakeListForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A restore from minimized is a spontaneous show and keeps what the boxes hold.
    if (!event->spontaneous())
        Guard([this] { FormShow(); });
}

void TMakeListForm::SetMemoLines(QPlainTextEdit* memo, const StringList& lines)
{
    QString text;
    for (const std::string& line : lines) {
        // The last entry gets a break too, so that an empty one survives: "a" and "" become
        // "a\n\n", which MemoLines splits into three lines and cuts back to two.
        text += DisplayText(line);
        text += u'\n';
    }
    memo->setPlainText(text);
    MemoBytes(memo) = lines;
}

void TMakeListForm::LoadMemo(QPlainTextEdit* memo, const std::string& fileName)
{
    const auto bytes = ReadFileBytes(fileName);
    // Thrown before anything is changed, so a failed load leaves the box and its bytes as they
    // were.
    if (!bytes)
        throw EQuinletError("Cannot open file " + fileName);
    // Any line end becomes one line break, and the text ends where a NUL byte is.
    const std::string text = bytes->substr(0, bytes->find('\0'));
    StringList lines = SplitLines(text);
    QString shownText;
    for (const std::string& line : lines) {
        shownText += DisplayText(line);
        shownText += u'\n';
    }
    // The loop put a break after every line; the last is taken off again if the file had none, so
    // "a\nb" is shown without one.
    const bool endsWithBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (!endsWithBreak && !shownText.isEmpty())
        shownText.chop(1);
    memo->setPlainText(shownText);
    MemoBytes(memo) = std::move(lines);
}

StringList TMakeListForm::MemoLines(QPlainTextEdit* memo) const
{
    // The raw text keeps non-breaking spaces, which toPlainText would turn into blanks.
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    QStringList lines = text.split(u'\n');
    // A last line that is empty is no entry: an empty box has none, a final break adds none.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // Bytes are matched by position. After a line is inserted at the top, the old lines stand one
    // index further down and are compared with another entry, so unless the two look alike they
    // are converted from the text.
    const StringList& known = MemoBytes(memo);
    StringList result;
    result.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const size_t at = size_t(i);
        const bool unchanged = at < known.size() && DisplayText(known[at]) == lines[i];
        result.push_back(unchanged ? known[at] : Bytes(lines[i]));
    }
    return result;
}

// Any box other than FilesMemo gets the bytes of the names, so a further box would need a case
// here and in the overload below.
const StringList& TMakeListForm::MemoBytes(QPlainTextEdit* memo) const
{
    return memo == FilesMemo ? filesBytes_ : namesBytes_;
}

StringList& TMakeListForm::MemoBytes(QPlainTextEdit* memo)
{
    return memo == FilesMemo ? filesBytes_ : namesBytes_;
}

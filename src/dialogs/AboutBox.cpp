/*
 * Builds the About dialog at a fixed size and fills in its texts. The constructor lays out the
 * widgets first and then runs FormCreate, which sets the captions and, given a store, adds the
 * user's name and company from it. Centring and focus wait until the dialog is shown.
 */
#include "dialogs/AboutBox.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/Errors.h"
#include "core/Registry.h"

#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <optional>

namespace {

const char kUserKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmorin Soft\\Quinlet\\1.4.0.0";

// A string value as the system hands it over: whole, up to its first NUL. A missing value
// reads as empty; a value of another type is an error.
std::string StringValue(const RegKey& key, const std::string& name)
{
    const RegValue* value = key.Find(name);
    if (!value)
        return {};
    if (value->type != RegType::String && value->type != RegType::ExpandString)
        throw EQuinletError("Invalid data type for '" + name + "'");
    // Without a NUL, find gives npos and substr keeps the whole value.
    return value->data.substr(0, value->data.find('\0'));
}

QLabel* MakeLabel(QWidget* parent, int left, int top, int width, int height)
{
    auto* label = new QLabel(parent);
    label->setGeometry(left, top, width, height);
    return label;
}

} // namespace

QString VersionText(const QString& text)
{
    const QString version = QStringLiteral(QUINLET_VERSION);
    // A translated text can place the version itself with %1; one without the marker gets it
    // appended after a blank.
    return text.contains(QLatin1String("%1")) ? text.arg(version) : text + ' ' + version;
}

TAboutBox::TAboutBox(Registry* machineStore, QWidget* parent)
    : QDialog(parent), machineStore_(machineStore)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(257, 191);

    ProgramIcon = MakeLabel(this, 8, 8, 32, 32);
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/icons/app.png")).pixmap(32, 32));
    ProgramIcon->setScaledContents(true);
    ProductName = MakeLabel(this, 72, 4, 176, 32);
    QFont big(QStringLiteral("Arial"));
    big.setStyleHint(QFont::SansSerif);
    big.setBold(true);
    // A size in pixels keeps the text in proportion to the label's fixed 32-pixel height, whatever
    // the screen's font scaling.
    big.setPixelSize(27);
    ProductName->setFont(big);
    Version = MakeLabel(this, 72, 44, 180, 13);
    Copyright = MakeLabel(this, 72, 60, 180, 26);
    Copyright->setWordWrap(true);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(72, 88, 177, 2);
    UseLabel = MakeLabel(this, 72, 104, 177, 13);
    NameLabel = MakeLabel(this, 72, 120, 177, 13);
    CompanyLabel = MakeLabel(this, 72, 136, 177, 13);
    // What the store holds is shown as it stands, never read as markup.
    NameLabel->setTextFormat(Qt::PlainText);
    CompanyLabel->setTextFormat(Qt::PlainText);
    OkButton = new QPushButton(this);
    OkButton->setGeometry(176, 160, 75, 25);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    // This comes last because FormCreate writes to the labels and the button made above.
    Guard([this] { FormCreate(); });
}

void TAboutBox::FormCreate()
{
    setWindowTitle(UITextQ(32));
    ProductName->setText(UITextQ(34));
    Version->setText(VersionText(UITextQ(33)));
    Copyright->setText(UITextQ(35));
    UseLabel->setText(UITextQ(36));
    OkButton->setText(UITextQ(29));

    // The user lines are read once; a key that is missing or cannot be read gives none.
    if (!machineStore_)
        return;
    std::optional<Registry::Block> block;
    try {
        // The optional lets the block be opened inside the try and still live after it, as key
        // points into its data.
        block.emplace(*machineStore_);
    } catch (const std::exception&) {
        return;
    }
    const RegKey* key = block->Data().FindKey(kUserKey);
    if (!key)
        return;
    // A value of the wrong type throws outside the try above and so leaves FormCreate; if only
    // Company is wrong, the name is already set.
    NameLabel->setText(DisplayText(StringValue(*key, "Name")));
    CompanyLabel->setText(DisplayText(StringValue(*key, "Company")));
}

void TAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Subtracting the dialog's own centre turns the screen's centre into a top left corner: with
    // the centre at (960, 520) and the dialog's at (128, 95), it moves to (832, 425).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    OkButton->setFocus();
}

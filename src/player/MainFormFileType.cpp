// The playlist file type: keeps playlist files opening with this program.
#include "player/MainForm.h"

#include "core/Errors.h"
#include "core/FileTypes.h"

#include <QFile>

namespace {

// The program's own icon, as shipped in its resources.
std::string ResourceBytes(const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EQuinletError("Cannot read the program icon " + name.toStdString());
    return file.readAll().toStdString();
}

// Ends a round of checks however it ends.
struct ReleaseOnExit {
    FileTypes* types;
    ~ReleaseOnExit() { types->Release(); }
};

}  // namespace

void TVelmorinQuinletMainForm::RegisterFileType()
{
    FileTypes* types = platform_.fileTypes;
    if (!types)
        return;
    const ReleaseOnExit release{types};
    // Each value is written only when it differs, so a correct registration stays untouched.
    const auto check = [types](FileTypeItem item, const std::string& wanted) {
        if (types->Read(item) != wanted)
            types->Write(item, wanted);
    };
    using Item = FileTypeItem;

    if (types->Open(Item::Glob))
        check(Item::Glob, PlaylistMimeType);

    // Without the type itself the icon and the command have nowhere to go.
    if (!types->Open(Item::Comment))
        return;
    check(Item::Comment, "Quinlet List");

    if (types->Open(Item::Icon)) {
        check(Item::Icon, ProgramIconName);
        if (types->Open(Item::IconImage))
            check(Item::IconImage, ResourceBytes(QStringLiteral(":/icons/app.png")));
        if (types->Open(Item::IconImage2x))
            check(Item::IconImage2x, ResourceBytes(QStringLiteral(":/icons/app@2x.png")));
    }

    // The shell opens a playlist by starting the program with the file's path.
    if (!types->Open(Item::Command))
        return;
    check(Item::Command, OpenCommand(ExecutablePath()));
    if (!types->Open(Item::DefaultApplication))
        return;
    check(Item::DefaultApplication, ProgramDesktopId);
}

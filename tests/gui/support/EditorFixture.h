#pragma once
#include "editor/EditListForm.h"
#include "editor/EditNameForm.h"
#include "editor/MakeListForm.h"
#include "support/EditorTestSupport.h"
#include "support/FakeListFileDialogs.h"
#include "support/FolderDrives.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// A playlist editor over a test folder as its one drive, with fake file dialogs and the
// error box replaced; the catalogue of the source tree is loaded.
class EditorFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadSourceCatalogue(); }

    TempDir dir;
    FolderDrives drives{dir.Path()};
    FakeListFileDialogs dialogs;
    HandlerErrors errors;
    TEditNameForm nameForm;
    TMakeListForm makeForm{&dialogs};
    TEditListForm form{drives, &nameForm, &makeForm, &dialogs};
};

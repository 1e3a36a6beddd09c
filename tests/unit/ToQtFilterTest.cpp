#include "editor/ListFileDialogs.h"

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* filter;
    const char* qt;
};

class ToQtFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ToQtFilterTest, ConvertsToQtForm)
{
    EXPECT_EQ(ToQtFilter(GetParam().filter).toStdString(), GetParam().qt);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ToQtFilterTest,
    ::testing::Values(
        // The playlist dialogs' filter: descriptions that show their own masks keep them
        // once, and "*.*" becomes Qt's "*".
        FilterCase{"Playlists (*.qnl)|*.qnl|Text files (*.txt)|*.txt|All files (*.*)|*.*",
                   "Playlists (*.qnl);;Text files (*.txt);;All files (*)"},
        // The create-list dialog's filter.
        FilterCase{"Text Files (*.txt)|*.txt|All files (*.*)|*.*",
                   "Text Files (*.txt);;All files (*)"},
        // Descriptions without masks get them; ";" between masks becomes a blank.
        FilterCase{"Sounds|*.wav|MIDI|*.mid;*.rmi", "Sounds (*.wav);;MIDI (*.mid *.rmi)"},
        // A parenthesis that is not the masks stays, and the masks follow it.
        FilterCase{"Video discs (DAT)|*.dat", "Video discs (DAT) (*.dat)"},
        FilterCase{"Logs (*.txt)|*.log", "Logs (*.txt) (*.log)"},
        // Own masks written with ";" or with blanks count as the same.
        FilterCase{"Both (*.wav;*.mid)|*.wav;*.mid", "Both (*.wav *.mid)"},
        FilterCase{"Both (*.wav *.mid)|*.wav;*.mid", "Both (*.wav *.mid)"},
        // Incomplete or empty pairs.
        FilterCase{"", ""},
        FilterCase{"Anything", "Anything (*)"},
        FilterCase{"Sounds|", "Sounds (*)"},
        FilterCase{"|*.wav", "*.wav"},
        FilterCase{"Sounds|*.wav|", "Sounds (*.wav)"},
        // Bytes that are not UTF-8 are shown as Latin-1.
        FilterCase{"Lieder \xe4|*.wav", "Lieder \xc3\xa4 (*.wav)"}));

}  // namespace

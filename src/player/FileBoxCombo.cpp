#include "player/FileBoxCombo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Styles that open a box's list as a menu (Fusion, the GTK themes) show every row of it,
// whatever the box's count of visible rows; as a list it holds that count and scrolls.
class ListPopupStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

FileBoxCombo::FileBoxCombo(FileBoxDraw draw, QWidget* parent)
    : QComboBox(parent), draw_(std::move(draw))
{
    delegate_ = new FileBoxDelegate(this, draw_);
}

void FileBoxCombo::MakeList()
{
    if (listMade_)
        return;
    listMade_ = true;
    auto* listStyle = new ListPopupStyle(QStyleFactory::create(QApplication::style()->name()));
    listStyle->setParent(this);
    setStyle(listStyle);
    // Set with the list, which it makes: the box's own hints do not measure the rows.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setItemDelegate(delegate_);
    // Every row has the delegate's height, so the list need not ask each of a long list's rows.
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
}

void FileBoxCombo::Repaint()
{
    update();
    if (listMade_ && view()->isVisible())
        view()->viewport()->update();
}

// The frame and the arrow come from the style; the field shows the current row as the
// list draws it, highlighted while the box has the focus.
void FileBoxCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int index = currentIndex();
    if (index < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    painter.setFont(font());
    draw_(&painter, index, field, hasFocus() && !(listMade_ && view()->isVisible()));
}

// The list is exactly as wide as the box, whatever its captions: a long one runs under
// its length instead of widening the list.
void FileBoxCombo::showPopup()
{
    MakeList();
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (popup != window() && popup->width() != width()) {
        QRect geometry = popup->geometry();
        geometry.setWidth(width());
        popup->setGeometry(geometry);
    }
}

/*
 * Supplies two fonts sized in pixels and a menu bar style that shows an item's icon and its text
 * side by side. The style takes part twice: Qt first asks it how large an item is, then has it
 * paint the item in the rectangle laid out from that answer. Both steps take the picture from
 * IconOf, the text size from the item's font metrics and the space between from Gap, so a change
 * to one must be made in the other or the text no longer fits.
 */
#include "platform/look.h"

#include "platform/controls.h"

#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace platform {

QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void SetCountdownFont(QLabel* label, int pixelHeight)
{
    QFont font(QStringLiteral("MS PGothic"));
    // The hint steers Qt to a sans serif substitute where the named family is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    // Over see-through pixels a smoothed edge would mix with the key colour.
    font.setStyleStrategy(QFont::NoAntialias);
    label->setFont(font);
    // Must follow setFont, since the label's fitting size depends on the font.
    label->adjustSize();
}

namespace {

// Qt draws a menu-bar item's icon instead of its text; this draws both.
class MenuBarIconStyle : public QProxyStyle {
public:
    static constexpr int Gap = 3;

    static QPixmap IconOf(const QStyleOptionMenuItem& item)
    {
        QList<QSize> sizes = item.icon.availableSizes();
        QPixmap picture = item.icon.pixmap(sizes.isEmpty() ? QSize(16, 16) : sizes.first());
        // Drawn as the windows draw their transparent pictures: its corners
        // take the bar's colour.
        return QPixmap::fromImage(WithoutBottomLeftColour(picture.toImage()));
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Items with only an icon or only text fall through to the base style, here and in
        // drawControl.
        if (type == CT_MenuBarItem && item && !item->icon.isNull() && !item->text.isEmpty()) {
            QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
            QPixmap icon = IconOf(*item);
            QSize contents(icon.width() + Gap + text.width(), std::max(icon.height(), text.height()));
            return QProxyStyle::sizeFromContents(type, option, contents, widget);
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuBarItem && item && !item->icon.isNull() && !item->text.isEmpty()) {
            // The base style paints the item from a copy without icon and text, leaving just its
            // background and state.
            QStyleOptionMenuItem plain = *item;
            plain.icon = QIcon();
            plain.text.clear();
            QProxyStyle::drawControl(element, &plain, painter, widget);
            QPixmap icon = IconOf(*item);
            QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
            int total = icon.width() + Gap + text.width();
            // Centres the pair: in an item 79 wide at 100, a 16 pixel icon and 40 pixel text total
            // 59, so the icon starts at 110 and the text at 129.
            int left = item->rect.left() + (item->rect.width() - total) / 2;
            painter->drawPixmap(left, item->rect.top() + (item->rect.height() - icon.height()) / 2, icon);
            QRect textRect(left + icon.width() + Gap, item->rect.top(), text.width(), item->rect.height());
            int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic | Qt::TextSingleLine;
            if (!styleHint(SH_UnderlineShortcut, item, widget)) flags |= Qt::TextHideMnemonic;
            drawItemText(
                painter, textRect, flags, item->palette, item->state & State_Enabled, item->text, QPalette::ButtonText);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

}  // namespace

void ShowMenuBarIcons(QMenuBar* menuBar)
{
    auto* style = new MenuBarIconStyle();
    // setStyle does not take ownership; the parent deletes the style along with the menu bar.
    style->setParent(menuBar);
    menuBar->setStyle(style);
}

}  // namespace platform

// What the windows look like where no pixel count shows a fault: the real
// message boxes (icon, one OK button, caption, the window they belong to),
// the default handler's text, the form font and the about window's captions.
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/default_handler.h"
#include "platform/look.h"
#include "support/app_windows.h"

namespace {

const auto* const kWindows = testsupport::AddAppWindows();

struct SeenBox {
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QMessageBox::StandardButtons standard;
    QString caption;
    QString text;
    QWidget* owner = nullptr;
};

// Shows a real box and reads it while it is up, then presses its OK.
SeenBox ShowAndRead(platform::TMessageKind kind, const QString& text)
{
    SeenBox seen;
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.seen = true;
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->buttons().size());
        seen.standard = box->standardButtons();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.owner = box->parentWidget();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->done(0);
    });
    platform::ShowMessageBox(kind, text);
    return seen;
}

TEST(MessageBoxTest, ErrorBoxHasTheErrorIconPlainBoxNoneBothOneOkButtonAndTheTitle)
{
    struct Case {
        platform::TMessageKind kind;
        QMessageBox::Icon icon;
    };
    for (const Case& c : {Case{platform::TMessageKind::Error, QMessageBox::Critical},
                          Case{platform::TMessageKind::Plain, QMessageBox::NoIcon}}) {
        SCOPED_TRACE(c.kind == platform::TMessageKind::Error ? "error box" : "plain box");
        SeenBox box = ShowAndRead(c.kind, QStringLiteral("some text"));
        ASSERT_TRUE(box.seen) << "no message box came up";
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.buttons, 1);
        EXPECT_EQ(box.standard, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.caption, QString::fromUtf8("Zelvani大头贴"));
        EXPECT_EQ(box.text, QStringLiteral("some text"));
    }
}

// A box belongs to the window it interrupts, so window managers keep it in
// front of that one: the open modal window, else the frame window.
TEST(MessageBoxTest, BoxBelongsToTheOpenModalWindowElseTheMainWindow)
{
    ASSERT_TRUE(MainForm->isVisible());
    EXPECT_EQ(ShowAndRead(platform::TMessageKind::Plain, "x").owner, MainForm);

    QDialog modal(MainForm);
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        owner = ShowAndRead(platform::TMessageKind::Error, "y").owner;
        modal.done(0);
    });
    modal.exec();
    EXPECT_EQ(owner, &modal);
}

TEST(MessageBoxTest, DefaultHandlerAppendsAFullStopOnlyAfterACharacterSortingAfterIt)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"Cannot open file", "Cannot open file."},
        {"ends with a stop.", "ends with a stop."},
        {"quoted \"x\"", "quoted \"x\""},  // '"' sorts below '.'
        {"(in brackets)", "(in brackets)"},
        {"dash -", "dash -"},
        {"slash /", "slash /."},  // '/' sorts just after '.'
        {"digit 9", "digit 9."},
        {"文件", "文件."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(platform::DefaultHandlerText(c.message).toStdString(), c.shown);
    }
}

TEST(WindowLookTest, FormsUseTheElevenPixelFormFont)
{
    EXPECT_EQ(platform::FormFont().pixelSize(), 11);
    for (QWidget* window : std::vector<QWidget*>{MainForm, Form1, Form2}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(window->font().pixelSize(), 11);
    }
    for (QLabel* label : {Form2->Label1, Form2->Label2, Form2->Label4}) EXPECT_EQ(label->font().pixelSize(), 11);
}

TEST(WindowLookTest, EveryAboutCaptionIsShownWhole)
{
    Form2->ensurePolished();
    for (QLabel* label : {Form2->Label1, Form2->Label2, Form2->Label4}) {
        SCOPED_TRACE(label->text().toStdString());
        QFontMetrics metrics(label->font());
        EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), metrics.height());
        // Inside the window, not cut off by its edge.
        EXPECT_TRUE(QRect(QPoint(0, 0), Form2->size()).contains(label->geometry()))
            << "label at " << label->x() << "," << label->y() << " " << label->width() << "x" << label->height()
            << " in a window of " << Form2->width() << "x" << Form2->height();
    }
}

}  // namespace

// The photo window: its Save action, the order in which every closing takes
// effect, its size and place for each photo, and how the photo is drawn.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/main_form.h"
#include "platform/jpeg.h"
#include "support/app_windows.h"
#include "support/test_support.h"

using platform::TMessageKind;
using testsupport::MessageRecorder;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Box texts are compared with these two for exact equality, so a changed word or mark in either
// message fails the tests.
const QString kSaved = QString::fromUtf8("文件成功保存！");
const QString kTitle = QString::fromUtf8("Zelvani大头贴");

// The initialiser runs this call during static initialisation, before main() and so before a test
// body touches Form1 or MainForm.
const ::testing::Environment* const kWindows = testsupport::AddAppWindows();

// Every pixel differs from its neighbours, so a shift or a scaling shows.
QImage Pattern(int width, int height, int seed = 0)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The masks keep each channel in 0..255. With seed 0, (0,0) is (0,0,0), (1,0) is (7,1,0) and
    // (0,1) is (3,1,0). Seed 9 starts at (9,0,45) instead, so photos made with different seeds
    // differ in content too.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3 + seed) & 255, (x ^ y) & 255, (x * y + seed * 5) & 255));
    return image;
}

void MakeJpeg(const std::string& path, const QImage& pixels)
{
    // JPEG is lossy, so the file does not decode to exactly `pixels`. Tests therefore compare file
    // bytes, or decode the same file again, and do not compare with Pattern's own output.
    platform::TJPEGImage jpeg;
    jpeg.Assign(pixels);
    jpeg.Compress();
    jpeg.SaveToFile(path);
}

// Fills the photo window with one photo and shows it modally, through the
// capture's own step. `inside` runs within the modal loop; a window it
// leaves open is closed afterwards so that the showing always ends.
void ShowPhoto(const std::string& path, std::function<void()> inside = {})
{
    QTimer::singleShot(0, Form1, [inside = std::move(inside)] {
        if (inside) inside();
        if (Form1->isVisible()) Form1->Close();
    });
    ShowPhotoWindow(path);
}

// Answers the save dialog in turn with each name; nullopt cancels. Keeps a
// copy of the dialog as each call received it.
class SaveDialogScript {
public:
    explicit SaveDialogScript(std::vector<std::optional<std::string>> answers) : answers_(std::move(answers))
    {
        // The hook holds `this`, so the script must stay alive and in place while dialogs can
        // open. It is declared before ShowPhoto in each test and removes the hook when it goes out
        // of scope.
        platform::SetFileDialogHookForTesting([this](platform::TFileDialog& dialog) {
            // Copied before the answer is written, so `seen` shows the name the dialog started
            // with and not the one chosen. The push also advances the script: after the first call
            // the size is 1 and the answer is number 0.
            seen.push_back(dialog);
            if (seen.size() > answers_.size()) {
                // A call beyond the script fails the test but still answers as a cancel, which
                // lets the modal showing finish instead of reading past the answers.
                ADD_FAILURE() << "unexpected save dialog";
                return false;
            }
            const auto& answer = answers_[seen.size() - 1];
            // A cancel leaves FileName as it came in; the tests rely on this to see that the
            // remembered name survives.
            if (!answer) return false;
            dialog.FileName = QString::fromStdString(*answer);
            return true;
        });
    }
    ~SaveDialogScript() { platform::SetFileDialogHookForTesting({}); }

    std::vector<platform::TFileDialog> seen;

private:
    std::vector<std::optional<std::string>> answers_;
};

// Records, at each hiding of the photo window, whether Upload was enabled.
class HideWatch : public QObject {
public:
    HideWatch() { Form1->installEventFilter(this); }
    ~HideWatch() override { Form1->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Form1 && event->type() == QEvent::Hide)
            uploadEnabledAtHide.push_back(Form1->Button2->isEnabled());
        return false;
    }

    std::vector<bool> uploadEnabledAtHide;
};

// Message boxes together with the photo window's state while each is up.
struct BoxSeen {
    TMessageKind kind;
    QString caption;
    QString text;
    bool windowVisible;
    bool uploadEnabled;
};
class BoxWatch {
public:
    BoxWatch()
    {
        platform::SetMessageHookForTesting([this](TMessageKind kind, const QString& caption, const QString& text) {
            // Form1 is read while the box is being reported. That is how a test tells a box shown
            // over the open window from one shown after it has closed.
            boxes.push_back({kind, caption, text, Form1->isVisible(), Form1->Button2->isEnabled()});
        });
    }
    ~BoxWatch() { platform::SetMessageHookForTesting({}); }
    std::vector<BoxSeen> boxes;
};

// Shared ground for the photo window tests: Form1 lives on from test to test, so SetUp puts back
// the state that earlier tests change, and TearDown checks that none leaves the window open.
class PhotoWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No countdown runs here.
        MainForm->Timer1->stop();
        // The dialog's memory is program-wide; every test starts as a run does.
        Form1->SaveDialog1.FileName.clear();
        // Several tests switch Upload off as a marker, because a closing switches it on again;
        // each must start from the enabled state.
        Form1->Button2->setEnabled(true);
        photo_ = dir_.File("20240101120000.jpg");
        MakeJpeg(photo_, Pattern(200, 150));
        photoBytes_ = ReadFile(photo_);
        // Guards the comparisons with photoBytes_: if the photo had not been written, an empty
        // saved file would equal an empty original and pass.
        ASSERT_GT(photoBytes_.size(), 100u);
    }

    void TearDown() override
    {
        // Clears the hook even if a test set one without a script, so no answer reaches the next
        // test.
        platform::SetFileDialogHookForTesting({});
        EXPECT_FALSE(Form1->isVisible());
    }

    TempDir dir_;
    std::string photo_;
    std::string photoBytes_;
};

// ---- Save ------------------------------------------------------------------

TEST_F(PhotoWindowTest, SaveWritesTheFileBytesUnderTheChosenNameThenClosesAfterTheMessage)
{
    struct Case {
        const char* name;
        std::string existing;  // bytes already under the name, empty for none
    };
    const std::vector<Case> cases = {
        {"copy.jpg", ""},       {"copy.bmp", ""},
        {"copy", ""},           {"replaced.jpg", std::string(3 * photoBytes_.size(), 'x')},
        {"shorter.jpg", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        const std::string target = out.File(c.name);
        if (!c.existing.empty()) WriteFile(target, c.existing);
        SaveDialogScript dialog({target});
        MessageRecorder messages;
        bool openAfterClick = true;
        ShowPhoto(photo_, [&] {
            Form1->Button1->click();
            openAfterClick = Form1->isVisible();
        });

        EXPECT_EQ(ReadFile(target), photoBytes_);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target + ".jpg")));
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].kind, TMessageKind::Plain);
        EXPECT_EQ(messages.messages[0].caption, kTitle);
        EXPECT_EQ(messages.messages[0].text, kSaved);
        EXPECT_FALSE(openAfterClick);
        EXPECT_EQ(Form1->SaveDialog1.FileName, QString::fromStdString(target));
    }
}

TEST_F(PhotoWindowTest, SaveWritesTheBytesReadAtShowingEvenWhenTheFileChangedSince)
{
    // Three ways the file on disk can stop matching the picture on screen. An ASSERT inside these
    // lambdas ends only the lambda, not the test.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"deleted", [](const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); }},
        {"rewritten", [](const std::string& path) { MakeJpeg(path, Pattern(50, 30, 9)); }},
        {"truncated", [](const std::string& path) { WriteFile(path, ""); }},
    };
    for (const auto& entry : changes) {
        // Lambdas below may not capture structured bindings with clang 14.
        const auto& name = entry.first;
        const auto& change = entry.second;
        SCOPED_TRACE(name);
        const std::string photo = dir_.File(std::string(name) + ".jpg");
        MakeJpeg(photo, Pattern(80, 60, 3));
        const std::string original = ReadFile(photo);
        const std::string target = dir_.File(std::string(name) + "-copy.jpg");
        SaveDialogScript dialog({target});
        MessageRecorder messages;
        ShowPhoto(photo, [&] {
            // Runs after ShowPhoto has loaded the picture and before Save is clicked. Reading the
            // file again at Save would find nothing, another photo or zero bytes, and none of
            // these equals `original`.
            change(photo);
            Form1->Button1->click();
        });
        EXPECT_EQ(ReadFile(target), original);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, kSaved);
    }
}

TEST_F(PhotoWindowTest, CancelWritesNothingShowsNothingAndLeavesTheWindowOpen)
{
    TempDir out;
    const std::string first = out.File("first.jpg");
    // Cancel first thing; then save once; then, in a later showing, cancel
    // again: the dialog still starts with the name last confirmed.
    SaveDialogScript dialog({std::nullopt, first, std::nullopt, std::nullopt});
    MessageRecorder messages;
    std::vector<bool> openAfterCancel;
    ShowPhoto(photo_, [&] {
        Form1->Button1->click();
        openAfterCancel.push_back(Form1->isVisible());
        EXPECT_TRUE(QDir(QString::fromStdString(out.Path())).isEmpty());
        EXPECT_TRUE(messages.messages.empty());
        // The second click takes the second answer, `first`, so this one saves and closes the
        // window.
        Form1->Button1->click();
    });
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::string saved = ReadFile(first);

    // Both clicks here are cancelled, so the window is still open at the end and ShowPhoto closes
    // it.
    ShowPhoto(photo_, [&] {
        Form1->Button1->click();
        openAfterCancel.push_back(Form1->isVisible());
        Form1->Button1->click();
        openAfterCancel.push_back(Form1->isVisible());
    });

    // One entry from the first showing and two from the second; the click that saved is not
    // recorded.
    EXPECT_EQ(openAfterCancel, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files), QStringList{"first.jpg"});
    EXPECT_EQ(ReadFile(first), saved);
    ASSERT_EQ(dialog.seen.size(), 4u);
    EXPECT_EQ(dialog.seen[0].FileName, QString());
    // Still empty although a dialog had come before: a cancelled dialog must not leave a name
    // behind.
    EXPECT_EQ(dialog.seen[1].FileName, QString());
    EXPECT_EQ(dialog.seen[2].FileName, QString::fromStdString(first));
    EXPECT_EQ(dialog.seen[3].FileName, QString::fromStdString(first));
    EXPECT_EQ(Form1->SaveDialog1.FileName, QString::fromStdString(first));
}

TEST_F(PhotoWindowTest, TheSaveDialogHasItsSettingsAndStartsWithTheLastConfirmedName)
{
    TempDir out;
    const std::string first = out.File("one.jpg"), second = out.File("two.jpg");
    SaveDialogScript dialog({first, second});
    MessageRecorder messages;
    // Two showings are needed because a successful Save closes the window.
    ShowPhoto(photo_, [] { Form1->Button1->click(); });
    ShowPhoto(photo_, [] { Form1->Button1->click(); });

    ASSERT_EQ(dialog.seen.size(), 2u);
    for (const platform::TFileDialog& seen : dialog.seen) {
        EXPECT_EQ(seen.Kind(), platform::TFileDialog::TKind::Save);
        EXPECT_EQ(seen.DefaultExt, ".jpg");
        EXPECT_EQ(seen.Filter, "jpg|*.jpg");
        EXPECT_FALSE(seen.OverwritePrompt);
        EXPECT_EQ(seen.InitialDir, QString());
    }
    EXPECT_EQ(dialog.seen[0].FileName, QString());
    EXPECT_EQ(dialog.seen[1].FileName, QString::fromStdString(first));
    EXPECT_EQ(ReadFile(second), photoBytes_);
}

// The real dialog, answered by typing into it: a name without an extension
// gets ".jpg", and an existing file is replaced without a question.
TEST_F(PhotoWindowTest, TheRealSaveDialogAppendsTheExtensionAndDoesNotAskBeforeReplacing)
{
    TempDir out;
    const std::string existing = out.File("photo.jpg");
    WriteFile(existing, "older photo");
    // A full path gives the dialog both starting points, its folder and the text of its name
    // field, which are checked separately below.
    Form1->SaveDialog1.FileName = QString::fromStdString(out.File("previous.jpg"));
    // Put back after the showing, so that a folder change made while the dialog is up cannot
    // affect tests that use relative names.
    const QString cwd = QDir::currentPath();
    MessageRecorder messages;
    // Context object for the timers below: calls still pending are dropped when it is destroyed,
    // so none runs later with references to this test's locals.
    QObject scope;
    QString startField, startFolder, suffix;
    QStringList filters;
    bool noOverwriteQuestion = false, asked = false, sawDialog = false;
    ShowPhoto(photo_, [&] {
        // Queued before the click because click() does not return until the dialog is answered;
        // the dialog's own event loop then runs this.
        QTimer::singleShot(0, &scope, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            sawDialog = true;
            auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!field) {
                // The dialog must be rejected before FAIL() leaves the lambda, or nothing would
                // answer it and the test would hang.
                dialog->reject();
                FAIL() << "no file-name field";
            }
            startField = field->text();
            startFolder = dialog->directory().absolutePath();
            suffix = dialog->defaultSuffix();
            filters = dialog->nameFilters();
            noOverwriteQuestion = dialog->testOption(QFileDialog::DontConfirmOverwrite);
            // Typed without an extension: only if ".jpg" is appended does it meet the existing
            // photo.jpg and replace it.
            field->setText("photo");
            // A question before replacing would open a box inside accept().
            QTimer::singleShot(0, &scope, [&, dialog = QPointer<QFileDialog>(dialog)] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    box->reject();
                    // Answered "No": the dialog would stay up.
                    QTimer::singleShot(0, &scope, [dialog] {
                        if (dialog) dialog->reject();
                    });
                }
            });
            // QFileDialog declares accept() protected, but it is public in QDialog. The call
            // through the base is virtual and still runs the file dialog's version.
            static_cast<QDialog*>(dialog)->accept();
        });
        Form1->Button1->click();
    });
    QDir::setCurrent(cwd);

    EXPECT_TRUE(sawDialog);
    EXPECT_EQ(startField, "previous.jpg");
    EXPECT_EQ(startFolder, QString::fromStdString(out.Path()));
    EXPECT_EQ(suffix, "jpg");
    // The filter "jpg|*.jpg" in the dialog's settings has to arrive in Qt's own form, a label with
    // the pattern in brackets.
    EXPECT_EQ(filters, QStringList{"jpg (*.jpg)"});
    EXPECT_TRUE(noOverwriteQuestion);
    EXPECT_FALSE(asked);
    EXPECT_EQ(Form1->SaveDialog1.FileName, QString::fromStdString(existing));
    EXPECT_EQ(ReadFile(existing), photoBytes_);
    EXPECT_EQ(QDir(QString::fromStdString(out.Path())).entryList(QDir::Files), QStringList{"photo.jpg"});
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, kSaved);
}

TEST_F(PhotoWindowTest, AFileThatCannotBeCreatedIsReportedAndTheWindowStaysOpen)
{
    // A plain file used as a folder and a folder used as a file make opening fail for two
    // different reasons, so the message's cause must come from the actual error.
    WriteFile(dir_.File("plain"), "a file, not a folder");
    ASSERT_EQ(mkdir(dir_.File("folder.jpg").c_str(), 0755), 0);
    struct Case {
        std::string chosen;    // as the dialog returns it
        std::string fullPath;  // as the message names it
        const char* cause;
    };
    const std::string cwd = QDir::currentPath().toStdString();
    // In the second case the chosen name is relative; the message must give it in full, with the
    // current folder in front.
    const std::vector<Case> cases = {
        {dir_.File("missing/a.jpg"), dir_.File("missing/a.jpg"), "No such file or directory"},
        {"no-such-folder-here/a.jpg", cwd + "/no-such-folder-here/a.jpg", "No such file or directory"},
        {dir_.File("plain/a.jpg"), dir_.File("plain/a.jpg"), "Not a directory"},
        {dir_.File("folder.jpg"), dir_.File("folder.jpg"), "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Form1->SaveDialog1.FileName.clear();
        const std::string good = dir_.File("good.jpg");
        // Removed in each round, so the file checked at the end cannot be one saved in an earlier
        // round.
        std::remove(good.c_str());
        SaveDialogScript dialog({c.chosen, good});
        MessageRecorder messages;
        bool openAfterFailure = false;
        size_t messagesAfterFailure = 0;
        ShowPhoto(photo_, [&] {
            // A marker for the closing action: a closing, even one that left the window visible,
            // would have switched Upload on again.
            Form1->Button2->setEnabled(false);
            Form1->Button1->click();
            openAfterFailure = Form1->isVisible();
            messagesAfterFailure = messages.messages.size();
            EXPECT_FALSE(Form1->Button2->isEnabled());
            // A new Save starts with the name just chosen, and can succeed.
            Form1->Button1->click();
        });

        EXPECT_TRUE(openAfterFailure);
        EXPECT_EQ(messagesAfterFailure, 1u);
        // One error from the first click and one success from the second. A failed Save therefore
        // neither blocks the next one nor adds a message to it.
        ASSERT_EQ(messages.messages.size(), 2u);
        EXPECT_EQ(messages.messages[0].kind, TMessageKind::Error);
        EXPECT_EQ(messages.messages[0].caption, kTitle);
        EXPECT_EQ(messages.messages[0].text,
                  QString::fromStdString("Cannot create file \"" + c.fullPath + "\". " + c.cause + "."));
        EXPECT_EQ(messages.messages[1].text, kSaved);
        ASSERT_EQ(dialog.seen.size(), 2u);
        // Unlike a cancel, a confirmed name is kept even when writing to it failed.
        EXPECT_EQ(dialog.seen[1].FileName, QString::fromStdString(c.chosen));
        EXPECT_EQ(ReadFile(good), photoBytes_);
    }
}

TEST_F(PhotoWindowTest, AFailedWriteIsReportedNeverAsSuccess)
{
    // On Linux /dev/full opens normally, but writing to it fails with "no space left". This
    // reaches the failure after opening, which the cases of the test above do not.
    SaveDialogScript dialog({"/dev/full"});
    MessageRecorder messages;
    bool openAfterFailure = false;
    ShowPhoto(photo_, [&] {
        Form1->Button1->click();
        openAfterFailure = Form1->isVisible();
    });
    EXPECT_TRUE(openAfterFailure);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].kind, TMessageKind::Error);
    EXPECT_NE(messages.messages[0].text, kSaved);
    EXPECT_TRUE(messages.messages[0].text.contains("/dev/full")) << messages.messages[0].text.toStdString();
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    // The device must still be a character device, neither deleted as a half-written file nor
    // replaced by an ordinary one.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ---- Closing -----------------------------------------------------------------

TEST_F(PhotoWindowTest, EveryClosingRunsFormCloseBeforeTheWindowHides)
{
    const std::string target = dir_.File("saved.jpg");
    struct Case {
        const char* name;
        std::function<void()> request;
        std::optional<QString> box;  // shown while the window is still up
    };
    // Each request closes the window by another route, and all must end alike. Save and the
    // failing handler also show a box, which has to come while the window is still up.
    const std::vector<Case> cases = {
        {"save", [] { Form1->Button1->click(); }, kSaved},
        {"close box",
         [] {
             QCloseEvent close;
             // sendEvent delivers at once, so the window's answer is complete before the lambda
             // returns.
             QApplication::sendEvent(Form1, &close);
         },
         std::nullopt},
        {"close()", [] { Form1->close(); }, std::nullopt},
        {"close request outside a handler", [] { Form1->Close(); }, std::nullopt},
        {"handler closes, then fails",
         [] {
             // The close request comes first and the exception second, yet the error box must
             // appear over the open window. The closing thus takes effect only after the handler
             // has ended and its error was shown.
             Form1->RunHandler([] {
                 Form1->Close();
                 throw platform::EPlatformError("upload failed");
             });
         },
         QString("upload failed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(target.c_str());
        SaveDialogScript dialog({target});
        BoxWatch boxes;
        HideWatch hides;
        bool openAfterRequest = true;
        ShowPhoto(photo_, [&] {
            // Switched off so that the closing action leaves a trace: only an Upload enabled again
            // by the time of hiding proves that it ran first.
            Form1->Button2->setEnabled(false);
            c.request();
            openAfterRequest = Form1->isVisible();
        });

        EXPECT_FALSE(openAfterRequest);
        // A single true means exactly one hiding, with Upload already on. Two entries would mean
        // the window was hidden twice, and a false would mean the order was wrong.
        EXPECT_EQ(hides.uploadEnabledAtHide, std::vector<bool>{true});
        EXPECT_TRUE(Form1->Button2->isEnabled());
        if (c.box) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, *c.box);
            EXPECT_TRUE(boxes.boxes[0].windowVisible);
            // Upload is still off while the box is up, so the order is box, closing action,
            // hiding.
            EXPECT_FALSE(boxes.boxes[0].uploadEnabled);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
        }
    }
}

TEST_F(PhotoWindowTest, EscapeDoesNotCloseTheWindow)
{
    MessageRecorder messages;
    HideWatch hides;
    bool openAfterEscape = false, uploadStillDisabled = false;
    ShowPhoto(photo_, [&] {
        Form1->Button2->setEnabled(false);
        // The key goes to the window and to a button in it, because a key press normally reaches
        // the focused child first and may travel up from there.
        for (QWidget* target : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form1->Button1)}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
            QApplication::sendEvent(target, &release);
        }
        // Handles events posted by the key presses, so that a closing put off until later would
        // also be noticed.
        QCoreApplication::processEvents();
        openAfterEscape = Form1->isVisible();
        uploadStillDisabled = !Form1->Button2->isEnabled();
    });
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(uploadStillDisabled);
    EXPECT_EQ(hides.uploadEnabledAtHide.size(), 1u);  // the test's own closing
    EXPECT_TRUE(messages.messages.empty());
}

// ---- Size, look and place -----------------------------------------------------

TEST_F(PhotoWindowTest, TheWindowTakesThePhotoSizeWithTheStripUnderIt)
{
    EXPECT_EQ(Form1->windowTitle(), QString::fromUtf8("我的大头贴"));
    // The mask keeps only the window type bits; the hint bits share the same value and would upset
    // the comparison.
    EXPECT_EQ(Form1->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(Form1->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form1->Button1->text(), QString::fromUtf8("保存"));
    EXPECT_EQ(Form1->Button2->text(), QString::fromUtf8("上传"));
    for (QPushButton* button : {Form1->Button1, Form1->Button2}) {
        EXPECT_EQ(button->parentWidget(), Form1->Panel1);
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }

    // Two of the photos are narrower than the buttons' right edge at 57 + 41 = 98. The window must
    // still take the photo's width and leave the buttons where they are.
    const std::vector<QSize> photos = {{200, 150}, {640, 480}, {60, 40}, {30, 20}, {105, 105}};
    for (const QSize& photo : photos) {
        SCOPED_TRACE(testing::Message() << photo.width() << "x" << photo.height());
        const std::string path = dir_.File("sized.jpg");
        MakeJpeg(path, Pattern(photo.width(), photo.height()));
        QSize client, afterResize;
        QRect image, panel, button1, button2;
        bool defaultButton = true;
        ShowPhoto(path, [&] {
            client = Form1->size();
            image = Form1->Image1->geometry();
            panel = Form1->Panel1->geometry();
            button1 = Form1->Button1->geometry();
            button2 = Form1->Button2->geometry();
            defaultButton = Form1->Button1->isDefault() || Form1->Button2->isDefault();
            // Tries to enlarge the window while it is shown; the size read afterwards must be
            // unchanged.
            Form1->resize(client.width() + 100, client.height() + 80);
            QCoreApplication::processEvents();
            afterResize = Form1->size();
        });
        const int w = photo.width(), h = photo.height();
        EXPECT_EQ(client, QSize(w, h + 41));
        EXPECT_EQ(image, QRect(0, 0, w, h));
        EXPECT_EQ(panel, QRect(0, h, w, 41));
        EXPECT_EQ(button1, QRect(9, 9, 41, 25));
        EXPECT_EQ(button2, QRect(57, 9, 41, 25));
        EXPECT_FALSE(defaultButton);
        EXPECT_EQ(afterResize, client);
    }
}

TEST_F(PhotoWindowTest, ThePhotoIsDrawnAtItsOwnSizeFromTheTopLeft)
{
    const std::string path = dir_.File("drawn.jpg");
    MakeJpeg(path, Pattern(97, 61, 11));
    const std::string bytes = ReadFile(path);
    const QImage expected =
        platform::TJPEGImage::DecodeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    QImage drawn;
    QPoint origin(-1, -1);
    ShowPhoto(path, [&] {
        drawn = Form1->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        origin = Form1->Image1->mapTo(Form1, QPoint(0, 0));
    });
    EXPECT_EQ(origin, QPoint(0, 0));
    ASSERT_EQ(drawn.size(), expected.size());
    EXPECT_TRUE(drawn == expected.convertToFormat(QImage::Format_RGB32));
}

// The placement depends on the window's first showing, so each case starts
// with a photo window fresh from creation.
class PlacementTest : public PhotoWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp uses Form1, so the new window has to exist before it is called.
        delete Form1;
        platform::CreateForm(Form1);
        mainAt_ = MainForm->pos();
        PhotoWindowTest::SetUp();
    }
    void TearDown() override
    {
        // MainForm is shared with the other tests, so the place these tests give it is undone.
        MainForm->move(mainAt_);
        PhotoWindowTest::TearDown();
    }

    // Where the photo window's frame lies while it shows `photo`.
    QRect ShownFrame(const QSize& photo, std::function<void()> then = {})
    {
        const std::string path = dir_.File("placed.jpg");
        MakeJpeg(path, Pattern(photo.width(), photo.height()));
        QRect frame;
        ShowPhoto(path, [&] {
            // Read before `then` runs, so a move made there does not change the frame returned.
            frame = Form1->frameGeometry();
            if (then) then();
        });
        return frame;
    }

    QPoint mainAt_;
};

TEST_F(PlacementTest, TheFirstShowingIsCentredOnTheFrameWindow)
{
    struct Case {
        const char* name;
        QPoint mainAt;
        // A default QSize is -1 x -1 and so not valid, which marks the case whose size is worked
        // out from MainForm.
        QSize photo;  // a null size: 3 x 5 pixels larger than the frame window
    };
    const std::vector<Case> cases = {
        {"smaller photo", {300, 200}, {200, 150}},
        {"odd negative difference", {300, 200}, {}},
        {"big photo near the origin", {0, 0}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete Form1;
        platform::CreateForm(Form1);
        MainForm->move(c.mainAt);
        const QRect main = MainForm->frameGeometry();
        // The 41 pixels of the strip are taken off because the window adds them again. If neither
        // window has a border, the differences are -3 and -5, which halve to -1 and -2, not -2 and
        // -3.
        const QSize photo = c.photo.isValid() ? c.photo : QSize(main.width() + 3, main.height() + 5 - 41);
        const QRect own = ShownFrame(photo);
        int left = main.left() + (main.width() - own.width()) / 2;
        int top = main.top() + (main.height() - own.height()) / 2;
        EXPECT_EQ(own.topLeft(), QPoint(std::max(left, 0), std::max(top, 0)));
        if (c.mainAt == QPoint(0, 0)) {
            EXPECT_EQ(own.topLeft(), QPoint(0, 0));
        }
    }
}

TEST_F(PlacementTest, LaterShowingsKeepThePlaceWhereTheWindowWasLast)
{
    MainForm->move(300, 200);
    // Moved while it is shown; the later showings must come up here, although MainForm has moved
    // meanwhile and the photos differ in size.
    ShownFrame({200, 150}, [] { Form1->move(77, 66); });
    MainForm->move(20, 500);
    const QRect second = ShownFrame({120, 90});
    const QRect third = ShownFrame({300, 40});
    EXPECT_EQ(second.topLeft(), QPoint(77, 66));
    EXPECT_EQ(third.topLeft(), QPoint(77, 66));
    // The window still follows the last photo: 300 wide, and 40 + 41 = 81 high.
    EXPECT_EQ(Form1->size(), QSize(300, 81));
}

}  // namespace

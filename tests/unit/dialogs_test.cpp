// The file dialogs: the default extension of a chosen name, and the real
// dialogs (not a test's answer), which write no configuration file.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DefaultExtension, IsAppendedOnlyToANameWithoutOne)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"a", "a.jpg"},
        {"a.bmp", "a.bmp"},
        {"a.jpg", "a.jpg"},
        {"dir.x/a", "dir.x/a.jpg"},
        {"/tmp/dir.x/photo", "/tmp/dir.x/photo.jpg"},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(platform::WithDefaultExtension(name, ".jpg"), expected) << name.toStdString();
        EXPECT_EQ(platform::WithDefaultExtension(name, "jpg"), expected) << name.toStdString();
    }
}

// Every file below a folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.push_back(fs::relative(entry.path(), folder).string());
    return files;
}

// Closes the dialog that is up once it shows, by confirming or cancelling.
void AnswerWhenShown(bool confirm, const QString& name)
{
    QTimer::singleShot(0, [confirm, name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerWhenShown(confirm, name);
            return;
        }
        if (!confirm) {
            dialog->reject();
            return;
        }
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST(FileDialogs, UsingThemWritesNoConfiguration)
{
    // The settings' user folders are read once, at their first use: this
    // program has used none before this point.
    testsupport::TempDir home, folder;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    const std::string picked = folder.File("frame.bmp");
    testsupport::WriteFile(picked, "");

    struct Case {
        const char* what;
        platform::TFileDialog::TKind kind;
        bool confirm;
    };
    for (Case c : {Case{"picture dialog, confirmed", platform::TFileDialog::TKind::OpenPicture, true},
                   Case{"picture dialog, cancelled", platform::TFileDialog::TKind::OpenPicture, false},
                   Case{"save dialog, confirmed", platform::TFileDialog::TKind::Save, true}}) {
        SCOPED_TRACE(c.what);
        platform::TFileDialog dialog(c.kind);
        dialog.InitialDir = QString::fromStdString(folder.Path());
        dialog.Filter = platform::PictureFilter();
        AnswerWhenShown(
            c.confirm,
            QString::fromStdString(c.kind == platform::TFileDialog::TKind::Save ? folder.File("copy.jpg") : picked));
        EXPECT_EQ(dialog.Execute(), c.confirm);
        if (c.confirm) {
            EXPECT_FALSE(dialog.FileName.isEmpty());
        }
        EXPECT_EQ(FilesBelow(home.Path()), std::vector<std::string>());
    }
}

}  // namespace

// The file dialogs of the form library: they remember the last confirmed
// name, and tests can answer them in place of a user.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace platform {

class TFileDialog {
public:
    enum class TKind { OpenPicture, Save };
    explicit TFileDialog(TKind kind) : kind_(kind) {}

    TKind Kind() const { return kind_; }
    QString InitialDir;
    QString Filter;      // "description|pattern|description|pattern..."
    QString DefaultExt;  // with or without its dot; appended to a name typed without one
    bool OverwritePrompt = false;
    // The last confirmed choice; a cancel leaves it as it was.
    QString FileName;

    // Shows the dialog modally; true when the user confirmed a choice.
    bool Execute(QWidget* owner = nullptr);

private:
    TKind kind_;
};

// The picture dialog's filter: every picture type our loader knows.
QString PictureFilter();

// A test answers a dialog by setting FileName and returning true, or cancels
// by returning false. An empty hook restores the real dialogs.
using TFileDialogHook = std::function<bool(TFileDialog& dialog)>;
void SetFileDialogHookForTesting(TFileDialogHook hook);

// Appends the default extension to a name typed without one.
QString WithDefaultExtension(const QString& name, const QString& defaultExt);

}  // namespace platform

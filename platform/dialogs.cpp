/*
 * Runs the open and save dialogs through Qt's own file dialog, or hands them to the test hook when
 * one is set. Filters separated by bars are translated to Qt's form on the way in, and the default
 * extension is added on the way out. FileName changes only on a confirmed choice. A confirmed real
 * dialog also changes the current directory of the whole process, and with it the meaning of
 * relative paths elsewhere.
 */
#include "platform/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace platform {

static TFileDialogHook& Hook()
{
    static TFileDialogHook hook;
    return hook;
}

void SetFileDialogHookForTesting(TFileDialogHook hook) { Hook() = std::move(hook); }

QString PictureFilter()
{
    return QStringLiteral(
        "All (*.jpg;*.jpeg;*.bmp)|*.jpg;*.jpeg;*.bmp|JPEG Image File (*.jpg)|*.jpg|"
        "JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
}

QString WithDefaultExtension(const QString& name, const QString& defaultExt)
{
    if (defaultExt.isEmpty() || name.isEmpty()) return name;
    // Only the last part of the path is searched for a dot, so "/a.b/pic" with "jpg" becomes
    // "/a.b/pic.jpg", while "pic.old" stays as it is.
    QString base = name.mid(name.lastIndexOf('/') + 1);
    if (base.contains('.')) return name;
    return name + (defaultExt.startsWith('.') ? defaultExt : "." + defaultExt);
}

// "jpg|*.jpg" becomes Qt's "jpg (*.jpg)".
static QString QtFilter(const QString& filter)
{
    QStringList parts = filter.split('|');
    QStringList entries;
    // Descriptions and patterns come in pairs; a last description without a pattern is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        QString description = parts[i];
        if (!description.contains('(')) description += " (" + patterns + ")";
        else description = description.left(description.indexOf('(')).trimmed() + " (" + patterns + ")";
        // Qt takes the patterns from the parentheses, separated by spaces, so the old ones are cut
        // off: "All (*.jpg;*.bmp)" becomes "All (*.jpg *.bmp)".
        entries << description;
    }
    return entries.join(";;");
}

bool TFileDialog::Execute(QWidget* owner)
{
    if (Hook()) {
        // The hook works on a copy, so a cancel, or a change to another field, leaves this dialog
        // untouched. Its FileName is taken as given, without adding an extension.
        TFileDialog answer = *this;
        if (!Hook()(answer)) return false;
        FileName = answer.FileName;
        return true;
    }
    // Qt's dialog keeps its history and last folder in QtProject.conf in the
    // user's configuration folder; this program writes no configuration. A
    // folder beneath /dev/null can never be made, so nothing is read from
    // or written there.
    static const bool noSettings = [] {
        // This must run before the first QFileDialog is built, and it applies to user settings in
        // the whole process.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)noSettings;
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(kind_ == TKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(kind_ == TKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog.setNameFilter(QtFilter(Filter));
    QString ext = DefaultExt.startsWith('.') ? DefaultExt.mid(1) : DefaultExt;
    // With the suffix known to Qt, the overwrite question is asked about the completed name, not
    // the one typed.
    if (!ext.isEmpty()) dialog.setDefaultSuffix(ext);
    if (!InitialDir.isEmpty()) dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty()) {
        QFileInfo last(FileName);
        if (InitialDir.isEmpty()) dialog.setDirectory(last.absolutePath());
        dialog.selectFile(FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString chosen = dialog.selectedFiles().first();
    if (chosen.isEmpty()) return false;
    FileName = WithDefaultExtension(chosen, DefaultExt);
    // The system dialog leaves the process in the folder the user chose.
    QDir::setCurrent(QFileInfo(FileName).absolutePath());
    return true;
}

}  // namespace platform

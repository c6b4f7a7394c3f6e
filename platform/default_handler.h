// The default handler for escaping failures, the plain message boxes it and
// the windows show, and the one dispatch through which every handler runs.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <QString>

namespace platform {

enum class TMessageKind { Error, Plain };

// The message box: modal, one OK button, captioned with the application
// title; an error icon for Error, none for Plain.
void ShowMessageBox(TMessageKind kind, const QString& text);

// The plain message box of a user-facing outcome ("文件成功保存！").
void ShowMessage(const QString& text);

// The default handler: shows the failure's message in the error box, with
// "." appended when the message is not empty and its last character sorts
// after ".". The program then goes on.
void HandleException(const std::exception& error);
QString DefaultHandlerText(const std::string& message);

// Runs a handler; a failure that escapes it reaches the default handler.
void Dispatch(const std::function<void()>& handler);

// Tests replace the modal boxes with a recorder; the hook is called where the
// box would be shown (while it "is up"). An empty hook restores real boxes.
using TMessageHook = std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;
void SetMessageHookForTesting(TMessageHook hook);

}  // namespace platform

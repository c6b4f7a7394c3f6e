// The form library's modal window: its close request takes effect only once
// the running handler has returned.
#pragma once

#include <functional>

#include <QDialog>

namespace platform {

// A window shown modally (the photo window, the about window).
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    // Runs one of the window's handlers. A failure reaches the default
    // handler; a close requested meanwhile takes effect after both.
    void RunHandler(const std::function<void()>& handler);

    // The close request: inside a handler it only marks the modal showing as
    // finished; otherwise the window closes at once.
    void Close();

    // Shows the window modally until it closes. The first showing of a run
    // is centred on the main window by outer sizes; later ones keep the place
    // where the window was last.
    int ShowModal();

    // The window's close handler, run before it hides.
    std::function<void()> OnClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FinishClose();

    int handlerDepth_ = 0;
    bool closeRequested_ = false;
    bool placed_ = false;
};

}  // namespace platform

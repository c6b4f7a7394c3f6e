// The frame window: the frame picture over the screen, see-through at its key
// colour, with the countdown, the capture and the frame commands.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/screen.h"
#include "ui_main_window.h"

class TMainForm : public QMainWindow, public Ui::TMainForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    // The frame picture keeps its name; the window's own shape is platform::WindowShape.
    using Ui::TMainForm::mask;

    // Components the form description cannot hold.
    platform::TFileDialog OpenPictureDialog1{platform::TFileDialog::TKind::OpenPicture};
    QTimer* Timer1;

    void CutMenuClick(QObject* Sender);
    void MakePhoto();
    void LoadMasks();
    void NextMask();
    void PreMask();
    void ShowMasks(const std::string& path);
    void FormCreate(QObject* Sender);
    void PreClick(QObject* Sender);
    void NextClick(QObject* Sender);
    void E1Click(QObject* Sender);
    void S1Click(QObject* Sender);
    void D1Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void A1Click(QObject* Sender);
    void W1Click(QObject* Sender);
};

extern TMainForm* MainForm;

// The frame the creation handler will show first (the first bitmap its
// listing finds), or "" when there is none; for reading it ahead.
std::string FirstFramePath();

// Module state of the frame window, outliving every handler.
inline constexpr int MaxMasks = 256;
// A colour read from a picture: 0x00RRGGBB. Outside the picture the read
// gives InvalidColor, which matches no pixel.
inline constexpr uint32_t InvalidColor = 0xFFFFFFFFu;

// Paths are the bytes the system gave; they become text only for display.
extern std::array<std::string, MaxMasks> MaskPaths;
extern int MaskCount;
extern int MaskIndex;
extern std::string MaskFolder;
extern std::string OutputFolder;
extern uint32_t KeyColor;
extern int CountdownValue;
extern platform::TJPEGImage* PhotoJpeg;
extern std::unique_ptr<platform::TScreenDC> ScreenDC;
extern QRect CaptureRect;
extern QPoint CornerPoint;
extern QPoint ScreenPoint;
extern std::unique_ptr<platform::TImage> CaptureImage;
extern platform::TSearchRec MaskSearch;
extern int MaskSearchResult;

// The capture's steps after the screen context is taken (MakePhoto runs them
// in this order). With ScreenDC held: copies the screen beneath the frame,
// composes, encodes into PhotoJpeg and writes the photo file; returns its path.
std::string WritePhoto();
// Loads that file into the photo window and sizes its picture and buttons.
void FillPhotoWindow(const std::string& path);
// FillPhotoWindow, then the photo window shown modally.
void ShowPhotoWindow(const std::string& path);

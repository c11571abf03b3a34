// The main window: browse to a file, pick the play mode and the rate, convert either way.
//
// The visible controls come from Form1.ui; the non-visual components are created here, owned by
// the window, in creation order. Every command is done by Grisper1; the handlers only pass it
// the selected file and the selectors' values. An I/O error thrown by a handler abandons it and
// its text is shown in a message box (see HandlerGuard.h).
#pragma once

#include <QWidget>
#include <memory>

class TEnhWaveIn;
class TEnhWaveOut;
class TGrisper;
namespace Ui {
class Form1;
}
namespace platform {
class SaveDialog;
}

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void FormShow();
    void FileListBox1Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox1Change();
    void ComboBox2Change();

private:
    // Connects a control's signal to a handler that runs under the window's error guard.
    template <class Sender, class Signal>
    void connectHandler(Sender* sender, Signal signal, void (TForm1::*handler)());

    // Labels size themselves to their text, keeping their top-left corner.
    void fitLabels();

    std::unique_ptr<Ui::Form1> ui; // the visible controls, made from Form1.ui
    TEnhWaveOut* EnhWaveOut1;
    TGrisper* Grisper1;
    TEnhWaveIn* EnhWaveIn1;
    platform::SaveDialog* SaveDialog1;
};

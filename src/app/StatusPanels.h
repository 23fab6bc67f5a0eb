// The panels of the window's status bar: panel 0 a status text of a set width, panel 1 the rest of
// the bar, in which the window places its progress bar whenever the panel is laid out anew. Panel 1
// keeps room for the progress bar: panel 0 gives way when the bar is narrower than both.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

class TStatusPanels : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget* parent = nullptr);

    void SetPanel0Width(int width);
    int Panel0Width() const { return FPanel0Width; }

    // Panel 0, the status text, and panel 1, where the window places its progress bar.
    QLabel* Panel0() const { return FPanel0; }
    QWidget* Panel1() const { return FPanel1; }
    // Handler is called with panel 1 and its rectangle (in the panel's coordinates) after each layout.
    void SetOnDrawPanel(std::function<void(int panel, const QRect& rect)> Handler);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QLabel* FPanel0;
    QWidget* FPanel1;
    std::function<void(int panel, const QRect& rect)> FOnDrawPanel;

    int FPanel0Width = 500;
};
